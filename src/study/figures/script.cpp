#include "study/figures/script.hpp"

#include <cmath>

#include "study/figures/labels.hpp"
#include "study/parameters.hpp"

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

// The font of a figure, in points (SVG: pixels), by terminal and size.
int font_size(const PlotRequest& r)
{
    const std::string ext = r.figure.extension().string();
    const int column = ext == ".svg" ? 0 : ext == ".png" ? 1 : 2;
    constexpr int slide[] = {20, 17, 16}, journal[] = {28, 24, 8}, usual[] = {12, 10, 10};
    return r.preset == SizePreset::slide ? slide[column] : r.preset == SizePreset::column ? journal[column] : usual[column];
}

// The figure's size in the terminal's units: pixels, or hundredths of an
// inch for a PDF.
std::pair<unsigned, unsigned> terminal_size(const PlotRequest& r)
{
    if (r.figure.extension() != ".pdf" || r.preset == SizePreset::none)
        return {r.width, r.height};
    return r.preset == SizePreset::slide ? std::pair(1333u, 750u) : std::pair(350u, 263u);
}

std::string terminal_line(const PlotRequest& r)
{
    const std::string ext = r.figure.extension().string();
    const auto [w, h] = terminal_size(r);
    const std::string f = " noenhanced font 'sans," + std::to_string(font_size(r)) + "'";
    if (ext == ".svg")
        return "set terminal svg size " + std::to_string(w) + "," + std::to_string(h) + f + " background rgb 'white'";
    if (ext == ".png")
        return "set terminal pngcairo size " + std::to_string(w) + "," + std::to_string(h) + f +
               " background rgb 'white'";
    const auto inches = [](unsigned v) {
        std::string s = std::to_string(v / 100) + "." + std::to_string(v % 100 / 10) + std::to_string(v % 10);
        return s + "in";
    };
    return "set terminal pdfcairo size " + inches(w) + "," + inches(h) + f;
}

}  // namespace

std::pair<double, double> em_fractions(const PlotRequest& r)
{
    // The height of a line of text, as a fraction of the width and of the
    // height: pngcairo's points are about 1.25 pixels, a PDF's 1/72 inch.
    const auto [w, h] = terminal_size(r);
    const std::string ext = r.figure.extension().string();
    const double em = ext == ".svg" ? font_size(r) : ext == ".png" ? 1.25 * font_size(r) : font_size(r) * 100.0 / 72.0;
    return {em / w, em / h};
}

void script_head(Script& s, const PlotRequest& r, const FigurePlan& plan, std::string_view what,
                 std::string_view data_description)
{
    s.comment(std::string(what) + ", drawn by cellsim-study plot.");
    s.comment("Restyle it here and redraw it in this folder with: gnuplot " + plan.script.filename().string());
    s.line("study = " + gnuplot_quoted(r.out.string()) + "  # the study's folder");
    s.line("data = " + gnuplot_quoted(drawn_data));
    s.comment(data_description);
    s.line("set encoding utf8");
    s.line(terminal_line(r));
    s.line("set output " + gnuplot_quoted(drawn_figure(plan)));
    s.line("set datafile separator comma");
    s.line("set datafile columnheaders");
    s.comment("One palette, safe for colour-blind readers (Okabe and Ito): line type N is the Nth colour.");
    for (std::size_t i = 0; i < std::size(palette); ++i)
        s.line("set linetype " + std::to_string(i + 1) + " linecolor rgb '" + std::string(palette[i]) +
               "' linewidth 2 pointtype 7 pointsize 1");
    s.line("set linetype cycle " + std::to_string(std::size(palette)));
    s.line("set grid linecolor rgb '#d9d9d9'");
    s.line("set border linecolor rgb '#404040'");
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

namespace {

std::string number(double v) { return number_text(v); }

// The screen box of panel (row, column) of a grid.
struct Box {
    double left, right, bottom, top;
};

// A text in lines of at most `width` characters, broken between words (a
// word longer than that on a line of its own).
std::vector<std::string> wrapped(const std::string& text, std::size_t width)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (word.empty())
            continue;
        if (!lines.empty() && lines.back().size() + 1 + word.size() <= width)
            lines.back() += ' ' + word;
        else
            lines.push_back(word);
    }
    return lines;
}

// A curve "data ... using 'x':'y' ..." drawn in a column of a broken axis:
// against the column's x, points of other stages left out.
std::string in_column(const std::string& curve, const GridColumn& c)
{
    const auto using_at = curve.find(" using ");
    if (curve.rfind("data ", 0) != 0 || using_at == std::string::npos)
        return curve;
    const auto colon = curve.find(':', using_at);
    const auto end = curve.find(' ', colon);
    const std::string x = c.x.empty() ? curve.substr(using_at + 7, colon - using_at - 7) : gnuplot_quoted(c.x);
    std::string shifted = "(column(" + x + "))";
    if (!c.only.empty())
        shifted = "(strcol('stage') eq " + gnuplot_quoted(c.only) + " ? " + shifted + " : NaN)";
    return curve.substr(0, using_at + 7) + shifted + curve.substr(colon, end - colon) + curve.substr(end);
}

}  // namespace

double tic_step(double lo, double hi, int count)
{
    const double raw = (hi - lo) / count;
    if (!(raw > 0) || !std::isfinite(raw))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

std::vector<double> log_tics(double lo, double hi)
{
    if (!(lo > 0) || !(hi > lo) || !std::isfinite(hi))
        return {};
    const int first = static_cast<int>(std::floor(std::log10(lo)));
    const int last = static_cast<int>(std::ceil(std::log10(hi)));
    std::vector<double> tics;
    for (const std::vector<int>& mantissas : {std::vector<int>{1}, {1, 2, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
        tics.clear();
        for (int e = first; e <= last; ++e)
            for (const int m : mantissas) {
                // m / 10^-e rather than m * 10^e: 0.3, not 0.30000000000000004
                const double t = e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
                if (t >= lo && t <= hi)
                    tics.push_back(t);
            }
        if (tics.size() >= 3)
            return tics;
    }
    return tics.size() >= 2 ? tics : std::vector<double>{};
}

void draw_grid(Script& s, const Grid& g)
{
    const std::size_t rows = g.rows.size();
    const std::size_t columns = std::max<std::size_t>(1, g.columns.size());
    // Fixed margins: every panel's frame starts at the same x, whatever its
    // tic labels, so that times line up from panel to panel.
    // Room for the tic labels and axis labels, the title, the note and the
    // key, in lines of text (em) of the figure's font.
    const auto [ex, ey] = g.em;
    std::size_t longest_key = 0;
    for (const Panel& p : g.rows)
        for (const std::string& curve : p.curves)
            if (const auto at = curve.find(" title "); at != std::string::npos)
                longest_key = std::max(longest_key, curve.size() - at - 9);
    const double key_width = (0.55 * static_cast<double>(longest_key) + 5.0) * ex;
    const double left = std::min(0.3, 9.0 * ex);
    const double right = g.key_space ? std::max(0.55, 0.99 - key_width) : 1.0 - 2.0 * ex;
    const double top = 1.0 - (g.title.empty() ? 2.5 : 5.0) * ey - (g.top_labels.empty() ? 0.0 : 0.5 * ey);
    // The note in as many lines as the width needs, at about 0.55 em a
    // character (a narrow figure's large type fits few on a line).
    const std::vector<std::string> note =
        wrapped(g.note, static_cast<std::size_t>(std::max(20.0, 0.96 / (0.55 * ex))));
    const double note_line = 1.1 * ey;
    const double bottom = (note.empty() ? 5.0 : 7.0) * ey + note_line * static_cast<double>(note.size() > 1 ? note.size() - 1 : 0);
    const double row_gap = 1.75 * ey, column_gap = 1.0 * ex;
    const double row_height = (top - bottom - row_gap * static_cast<double>(rows - 1)) / static_cast<double>(rows);
    const double column_width =
        (right - left - column_gap * static_cast<double>(columns - 1)) / static_cast<double>(columns);
    const auto box = [&](std::size_t row, std::size_t column) {
        const double t = top - static_cast<double>(row) * (row_height + row_gap);
        const double l = left + static_cast<double>(column) * (column_width + column_gap);
        return Box{l, l + column_width, t - row_height, t};
    };
    s.line("set multiplot" + (g.title.empty() ? std::string() : " title " + gnuplot_quoted(g.title)));
    if (g.log_x)
        s.line("set logscale x");
    for (std::size_t k = 0; k < note.size(); ++k)
        s.line("set label " + std::to_string(99 - k) + " " + gnuplot_quoted(note[k]) + " at screen 0.02, screen " +
               number(1.2 * ey + note_line * static_cast<double>(note.size() - 1 - k)) +
               " left textcolor rgb '#404040'");
    for (std::size_t row = 0; row < rows; ++row) {
        const Panel& panel = g.rows[row];
        for (std::size_t column = 0; column < columns; ++column) {
            const Box b = box(row, column);
            s.line("set lmargin at screen " + number(b.left));
            s.line("set rmargin at screen " + number(b.right));
            s.line("set bmargin at screen " + number(b.bottom));
            s.line("set tmargin at screen " + number(b.top));
            const GridColumn* c = g.columns.empty() ? nullptr : &g.columns[column];
            if (c && c->range) {
                s.line("set xrange [" + number(c->range->first) + ":" + number(c->range->second) + "]");
                // gnuplot's own tics on a log axis are the powers of ten
                // alone, a single one over less than a decade.
                if (const auto tics = g.log_x ? log_tics(c->range->first, c->range->second) : std::vector<double>{};
                    !tics.empty()) {
                    std::string list;
                    for (const double t : tics)
                        list += (list.empty() ? "" : ", ") + number(t);
                    s.line("set xtics (" + list + ")");
                }
                if (columns > 1) {
                    // A few tics, none at the right end, where its label
                    // would run into the next column's.
                    const double step = tic_step(c->range->first, c->range->second, 3);
                    const double first = std::ceil(c->range->first / step) * step;
                    s.line("set xtics " + number(first) + ", " + number(step) + ", " +
                           number(c->range->second - 0.25 * step));
                }
            }
            if (panel.range)
                s.line("set yrange [" + number(panel.range->first) + ":" + number(panel.range->second) + "]");
            else
                s.line("set autoscale y");
            s.line(column == 0 ? "set ylabel " + gnuplot_quoted(panel.label) : "unset ylabel");
            s.line(column == 0 ? "set format y '% h'" : "set format y ''");
            s.line(row + 1 == rows ? "set format x '% h'" : "set format x ''");
            s.line(row + 1 == rows && !g.xlabel.empty() && columns == 1 ? "set xlabel " + gnuplot_quoted(g.xlabel)
                                                                         : "unset xlabel");
            s.line(row == 0 && c && !c->title.empty() ? "set title " + gnuplot_quoted(c->title) : "unset title");
            if (row == 0)
                for (const std::string& l : g.top_labels)
                    s.line(l);
            // The key beside the panel, in the space on the right, for the
            // last column only.
            if (g.key_space && column + 1 == columns && panel.key)
                s.line("set key at screen " + number(b.right + 0.015) + ", screen " + number(b.top) +
                       " left top Left reverse samplen 2");
            else
                s.line("unset key");
            std::vector<std::string> curves = column + 1 == columns && panel.key ? panel.curves : panel.untitled();
            if (c && (!c->x.empty() || !c->only.empty()))
                for (std::string& curve : curves)
                    curve = in_column(curve, *c);
            plot_command(s, curves);
            if (row == 0 && !g.top_labels.empty())
                s.line("unset label");
            if (row == 0 && column == 0)
                for (std::size_t k = 0; k < note.size(); ++k)
                    s.line("unset label " + std::to_string(99 - k));
        }
    }
    if (columns > 1 && !g.xlabel.empty()) {
        // One label under all the columns of a broken axis: an empty plot
        // over the whole width carries it.
        s.line("set lmargin at screen " + number(left));
        s.line("set rmargin at screen " + number(right));
        s.line("set bmargin at screen " + number(bottom));
        s.line("set tmargin at screen " + number(bottom + 0.001));
        s.line("unset title");
        s.line("unset ylabel");
        s.line("unset key");
        s.line("unset border");
        s.line("unset tics");
        s.line("unset grid");
        s.line("unset logscale x");
        s.line("set xrange [0:1]");
        s.line("set yrange [0:1]");
        s.line("set xlabel " + gnuplot_quoted(g.xlabel) + " offset 0,-1");
        s.line("plot NaN notitle");
    }
    s.line("unset multiplot");
}

Panel panel_of(const std::vector<std::string>& group, const std::vector<double>& lo, const std::vector<double>& hi,
               std::size_t first)
{
    Panel p;
    p.columns = group;
    p.label = axis_label(family(group.front()), group);
    double row_lo = lo[first], row_hi = hi[first];
    for (std::size_t k = 1; k < group.size(); ++k) {
        row_lo = std::min(row_lo, lo[first + k]);
        row_hi = std::max(row_hi, hi[first + k]);
    }
    p.range = padded_range(row_lo, row_hi, false);
    return p;
}

std::vector<std::string> Panel::untitled() const
{
    std::vector<std::string> c;
    for (const std::string& curve : curves) {
        const auto at = curve.find(" title ");
        // a curve that only makes a key entry draws nothing: left out
        if (curve.rfind("NaN ", 0) == 0)
            continue;
        c.push_back(at == std::string::npos ? curve : curve.substr(0, at) + " notitle");
    }
    return c;
}

std::optional<std::pair<double, double>> padded_range(double lo, double hi, bool log)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
        return std::nullopt;
    if (log) {
        if (lo <= 0)
            return std::nullopt;
        const double f = hi > lo ? std::pow(hi / lo, 0.05) : 1.1;
        return std::pair(lo / f, hi * f);
    }
    const double pad = hi > lo ? (hi - lo) * 0.05 : (lo != 0 ? std::abs(lo) * 0.05 : 1.0);
    return std::pair(lo - pad, hi + pad);
}

}  // namespace cellsim::study
