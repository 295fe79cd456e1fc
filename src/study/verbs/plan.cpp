#include "study/verbs/plan.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "study/plan.hpp"
#include "study/reading/input_error.hpp"
#include "study/reading/study_file.hpp"

namespace cellsim::study {

void add_plan_verb(CLI::App& tool, PlanOptions& o)
{
    o.app = tool.add_subcommand("plan", "Expand and check a study, print its run count; run nothing.");
    o.app->add_option("STUDY", o.study, "the study file (TOML)")->required();
    o.app->add_option("-o,--output", o.out, "write the run table (run and the 17 parameters) to this CSV");
}

int plan_verb(const PlanOptions& o)
{
    const Study study = load_study_file(o.study);
    const Plan& plan = study.plan;
    const std::uint64_t n = plan.run_count();
    if (!o.out.empty()) {
        const int fd = ::open(o.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            fail("-o " + o.out + ": cannot be created: " + std::strerror(errno));
        std::string block = plan_header();
        const auto flush = [&] {
            for (std::string_view rest = block; !rest.empty();) {
                const ssize_t w = ::write(fd, rest.data(), rest.size());
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    throw std::runtime_error(o.out + ": cannot be written: " + std::strerror(errno));
                rest.remove_prefix(static_cast<std::size_t>(w));
            }
            block.clear();
        };
        for (std::uint64_t run = 0; run < n; ++run) {
            append_plan_row(block, run, plan.params(run));
            if (block.size() > (1u << 20))
                flush();
        }
        flush();
        if (::close(fd) != 0)
            throw std::runtime_error(o.out + ": cannot be written: " + std::strerror(errno));
    }
    std::printf("%llu run%s\n", static_cast<unsigned long long>(n), n == 1 ? "" : "s");
    return 0;
}

}  // namespace cellsim::study
