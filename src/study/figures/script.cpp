#include "study/figures/script.hpp"


namespace cellsim::study {

namespace fs = std::filesystem;

std::string gnuplot_quoted(std::string_view text)
{
    std::string q = "'";
    for (const char c : text) {
        if (c == '\'')
            q += "''";
        else if (static_cast<unsigned char>(c) < 32 || c == 127)
            q += '?';
        else
            q += c;
    }
    q += '\'';
    return q;
}

void Script::line(std::string_view s)
{
    text += s;
    text += '\n';
}

void Script::comment(std::string_view s)
{
    text += "# ";
    for (const char c : s)
        text += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c == '\\' ? '/' : c;
    text += '\n';
}

namespace {

std::string terminal_line(const fs::path& figure, unsigned width, unsigned height)
{
    const std::string ext = figure.extension().string();
    const std::string size = std::to_string(width) + "," + std::to_string(height);
    if (ext == ".svg")
        return "set terminal svg size " + size + " noenhanced font 'sans,12' background rgb 'white'";
    if (ext == ".png")
        return "set terminal pngcairo size " + size + " noenhanced font 'sans,10' background rgb 'white'";
    const auto inches = [](unsigned v) {
        std::string s = std::to_string(v / 100) + "." + std::to_string(v % 100 / 10) + std::to_string(v % 10);
        return s + "in";
    };
    return "set terminal pdfcairo size " + inches(width) + "," + inches(height) + " noenhanced font 'sans,10'";
}

}  // namespace

void script_head(Script& s, const PlotRequest& r, const FigurePlan& plan, std::string_view what,
                 std::string_view data_description)
{
    s.comment(std::string(what) + ", drawn by cellsim-study plot.");
    s.comment("Restyle it here and redraw it in this folder with: gnuplot " + plan.script.filename().string());
    s.line("study = " + gnuplot_quoted(r.out.string()) + "  # the study's folder");
    s.line("data = " + gnuplot_quoted(plan.data.filename().string()));
    s.comment(data_description);
    s.line(terminal_line(r.figure, r.width, r.height));
    s.line("set output " + gnuplot_quoted(r.figure.filename().string()));
    s.line("set datafile separator comma");
    s.line("set datafile columnheaders");
    s.line("set grid");
    s.line("set key outside right top");
}

void plot_command(Script& s, const std::vector<std::string>& curves)
{
    for (std::size_t i = 0; i < curves.size(); ++i)
        s.line((i == 0 ? "plot " : "     ") + curves[i] + (i + 1 < curves.size() ? ", \\" : ""));
}

std::string using_columns(std::string_view x, std::string_view y)
{
    return "using " + gnuplot_quoted(x) + ":" + gnuplot_quoted(y);
}

std::string_view family(std::string_view column)
{
    if (column == "na" || column == "k" || column == "cl")
        return "concentration";
    if (column == "prna" || column == "prk" || column == "prcl")
        return "rate";
    if (column == "mun" || column == "muk" || column == "mucl")
        return "mu";
    return column;
}

std::string axis_label(std::string_view family_name, const std::vector<std::string>& columns)
{
    if (family_name == "U")
        return "U (mV)";
    if (family_name == "mu")
        return "electrochemical potential difference (mV)";
    if (family_name == "VA")
        return "VA (relative cell volume)";
    if (family_name == "concentration")
        return "internal concentration";
    if (family_name == "rate")
        return "rate of change";
    std::string label;
    for (const std::string& c : columns)
        label += (label.empty() ? "" : ", ") + c;
    return label;
}

void stacked_panels(Script& s, const std::vector<Panel>& panels, std::string_view title, std::string_view xlabel)
{
    s.line("set multiplot layout " + std::to_string(panels.size()) + ",1" +
           (title.empty() ? std::string() : " title " + gnuplot_quoted(title)));
    for (std::size_t p = 0; p < panels.size(); ++p) {
        s.line(p + 1 < panels.size() ? "unset xlabel" : "set xlabel " + gnuplot_quoted(xlabel));
        s.line("set ylabel " + gnuplot_quoted(axis_label(family(panels[p].columns.front()), panels[p].columns)));
        plot_command(s, panels[p].curves);
    }
    s.line("unset multiplot");
}

std::vector<std::vector<std::string>> panels(const std::vector<std::string>& columns)
{
    std::vector<std::vector<std::string>> p;
    for (const std::string& c : columns) {
        if (p.empty() || family(p.back().front()) != family(c))
            p.emplace_back();
        p.back().push_back(c);
    }
    return p;
}

}  // namespace cellsim::study
