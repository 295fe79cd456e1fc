#include "study/figures/script.hpp"

#include <algorithm>


namespace cellsim::study {

namespace fs = std::filesystem;

std::string gnuplot_quoted(std::string_view text)
{
    // gnuplot 5.4 misreads a doubled quote at the start of a string or
    // right after another one ('''x', 'a''''b'): each quote is a string of
    // its own, "'", joined to the rest with the string operator.
    std::string q;
    bool open = false;
    for (const char c : text) {
        if (c == '\'') {
            q += open ? "'.\"'\"" : q.empty() ? "\"'\"" : ".\"'\"";
            open = false;
            continue;
        }
        if (!open) {
            q += q.empty() ? "'" : ".'";
            open = true;
        }
        q += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    }
    if (open)
        q += '\'';
    return q.empty() ? "''" : q;
}

std::string drawn_figure(const FigurePlan& plan) { return "fig" + plan.figure.extension().string(); }

namespace {

// A name gnuplot reads back as that file: no control character, and no
// first character that makes it a pipe (| <), a data block ($) or the home
// folder (~).
bool plain_name(std::string_view name)
{
    if (name.empty() || name.front() == '|' || name.front() == '<' || name.front() == '$' || name.front() == '~')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

// The text with the first line that equals `line` replaced.
void replace_line(std::string& text, const std::string& line, const std::string& by)
{
    const std::string framed = "\n" + line + "\n";
    if (const auto at = text.find(framed); at != std::string::npos)
        text.replace(at + 1, line.size(), by);
}

}  // namespace

std::string kept_script(const FigurePlan& plan)
{
    const std::string data = plan.data.filename().string();
    const std::string figure = plan.figure.filename().string();
    std::string text = plan.script_text;
    if (plain_name(data) && plain_name(figure)) {
        replace_line(text, "data = " + gnuplot_quoted(drawn_data), "data = " + gnuplot_quoted(data));
        replace_line(text, "set output " + gnuplot_quoted(drawn_figure(plan)), "set output " + gnuplot_quoted(figure));
    } else {
        Script note;
        note.comment("The figure's name is not one to give gnuplot: this script reads " + std::string(drawn_data) +
                     " and writes " + drawn_figure(plan) + ";");
        note.comment("to redraw it, copy it with " + data + " into a folder of their own as " +
                     std::string(drawn_script) + " and " + std::string(drawn_data) + ".");
        replace_line(text, "data = " + gnuplot_quoted(drawn_data), note.text + "data = " + gnuplot_quoted(drawn_data));
    }
    return text;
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
    s.line("data = " + gnuplot_quoted(drawn_data));
    s.comment(data_description);
    s.line(terminal_line(r.figure, r.width, r.height));
    s.line("set output " + gnuplot_quoted(drawn_figure(plan)));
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
