// The verbs sample and plot as a program of their own, for the tests, until
// cellsim-study carries them.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "study/input_error.hpp"
#include "study/tool_commands.hpp"

int main(int argc, char** argv)
{
    using namespace cellsim::study;
    CLI::App tool("cellsim-study: sampled designs and figures", "cellsim-study");
    // Exactly one verb must be given, so below, if sample was not parsed, plot was.
    tool.require_subcommand(1);
    SampleCommand sample;
    PlotCommand plot;
    add_sample_command(tool, sample);
    add_plot_command(tool, plot);
    // CallForHelp derives from ParseError, so it has to be caught first; otherwise a request for
    // help would be reported as an error with status 2.
    try {
        tool.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return tool.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "cellsim-study: %s\n", e.what());
        return 2;
    }
    // Status 2 means the command line or the input was at fault, 1 that the command failed in some
    // other way.
    try {
        if (sample.app->parsed())
            run_sample_command(sample);
        else
            run_plot_command(plot);
    } catch (const InputError& e) {
        std::fprintf(stderr, "cellsim-study: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cellsim-study: %s\n", e.what());
        return 1;
    }
    return 0;
}
