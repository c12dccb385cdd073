#include "analysis/svg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "formats/record.h"

namespace {

// The circuit's geometry, in pixels.
constexpr int row_gap = 40;      // between two register wires
constexpr int column_gap = 48;   // between two instructions
constexpr int left_margin = 84;  // room for "~in[3]" left of the wires
constexpr int right_margin = 90; // room for "out[3] = ~" right of the wires
constexpr int top_margin = 46;   // the title and the instruction numbers
constexpr int gate_width = 28;
constexpr int gate_height = 24;

const char* const font = "font-family=\"sans-serif\"";

// A number as SVG takes it: at most one decimal.
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    std::string s = text;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

std::string line(double x1, double y1, double x2, double y2, const char* extra = "") {
    return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
           "\" stroke=\"#333\" stroke-width=\"1.5\"" + extra + "/>\n";
}

std::string dot(double x, double y) {
    return "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"3.5\" fill=\"#333\"/>\n";
}

// Text at (x, y); `extra` holds further attributes, such as the font size when not 13.
std::string label(double x, double y, const char* anchor, const std::string& text, const char* extra = " font-size=\"13\"") {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\" " + font + extra + ">" +
           markup_escaped(text) + "</text>\n";
}

// The symbol of an or, and, xor or not gate centred at (cx, cy), with the instruction as its
// tooltip. The shapes are the usual distinctive ones; each is filled so that it hides the wire
// it sits on.
std::string gate(opcode o, double cx, double cy, const std::string& instruction) {
    const double x0 = cx - gate_width / 2.0, x1 = cx + gate_width / 2.0;
    const double y0 = cy - gate_height / 2.0, y1 = cy + gate_height / 2.0;
    const char* name = o == op_or ? "or" : o == op_and ? "and" : o == op_xor ? "xor" : "not";
    std::string shape;
    const std::string paint = "\" fill=\"#fff\" stroke=\"#222\" stroke-width=\"1.5\"/>";
    const std::string or_body = "M" + num(x0) + " " + num(y0) + " Q" + num(x0 + 7) + " " + num(cy) + " " + num(x0) +
                                " " + num(y1) + " Q" + num(x0 + 18) + " " + num(y1) + " " + num(x1) + " " + num(cy) +
                                " Q" + num(x0 + 18) + " " + num(y0) + " " + num(x0) + " " + num(y0) + "Z";
    switch (o) {
    case op_and:
        shape = "<path d=\"M" + num(x0) + " " + num(y0) + " H" + num(cx) + " A" + num(gate_height / 2.0) + " " +
                num(gate_height / 2.0) + " 0 0 1 " + num(cx) + " " + num(y1) + " H" + num(x0) + "Z" + paint;
        break;
    case op_or: shape = "<path d=\"" + or_body + paint; break;
    case op_xor:
        shape = "<path d=\"" + or_body + paint + "<path d=\"M" + num(x0 - 5) + " " + num(y0) + " Q" + num(x0 + 2) +
                " " + num(cy) + " " + num(x0 - 5) + " " + num(y1) + "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.5\"/>";
        break;
    default:
        shape = "<path d=\"M" + num(x0) + " " + num(y0) + " L" + num(x1 - 6) + " " + num(cy) + " L" + num(x0) + " " +
                num(y1) + "Z" + paint + "<circle cx=\"" + num(x1 - 3) + "\" cy=\"" + num(cy) +
                "\" r=\"3\" fill=\"#fff\" stroke=\"#222\" stroke-width=\"1.5\"/>";
        break;
    }
    return std::string("<g class=\"gate ") + name + "\"><title>" + markup_escaped(instruction) + "</title>" + shape +
           "</g>\n";
}

// The wires of the circuit: per register the segment that holds its current value, drawn
// once the value is overwritten or the circuit ends. A segment reaches its last reader.
class wires {
public:
    explicit wires(std::map<int, double> rows) : rows_(std::move(rows)) {}
    double y(int reg) const { return rows_.at(reg); }
    // The value of reg is read at x; a register read before it is written starts as 0.
    void read(int reg, double x, std::string& out) {
        segment& s = current_[reg];
        if (!s.live) begin(reg, left_margin - 8, out, "0");
        s.end = std::max(s.end, x);
    }
    // A new value of reg begins at x (named `name` on the left edge when it is a start value).
    void begin(int reg, double x, std::string& out, const std::string& name = "") {
        finish(reg, out);
        current_[reg] = {true, x, x};
        if (!name.empty()) out += label(x - 6, y(reg) + 4, "end", name);
    }
    // Draws the segment of reg's value; a value nothing reads shows as a short stub.
    void finish(int reg, std::string& out) {
        segment& s = current_[reg];
        if (!s.live) return;
        out += line(s.start, y(reg), std::max(s.end, s.start + 10), y(reg));
        s.live = false;
    }
    void finish_all(std::string& out) {
        for (const auto& entry : rows_) finish(entry.first, out);
    }

private:
    struct segment {
        bool live = false;
        double start = 0, end = 0;
    };
    std::map<int, double> rows_;
    std::map<int, segment> current_;
};

// The colour of a heat-map cell: white at 0, deepening to blue as the entry nears `scale`
// (negative entries of the linear table to red). Its text turns white on dark cells.
struct cell_colour {
    std::string fill;
    bool dark;
};
cell_colour colour_of(int value, int scale) {
    const double t = std::min(1.0, std::abs(value) / static_cast<double>(std::max(scale, 1)));
    const int deep[3] = {value >= 0 ? 33 : 178, value >= 0 ? 102 : 24, value >= 0 ? 172 : 43};
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(255 + (deep[0] - 255) * t + 0.5),
                  static_cast<int>(255 + (deep[1] - 255) * t + 0.5), static_cast<int>(255 + (deep[2] - 255) * t + 0.5));
    return {text, t > 0.55};
}

}  // namespace

std::string markup_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string circuit_svg(const std::vector<ot>& program, const circuit_ends& ends, const std::string& title) {
    // One row per register the circuit touches, in increasing order: the inputs and outputs
    // and every register an instruction names.
    std::map<int, double> rows;
    for (int r = 0; r < 4; ++r) rows[r] = 0;
    for (int r : ends.writers) rows[r] = 0;
    std::vector<const ot*> shown;
    for (const ot& x : program) {
        if (x.o == op_nop) continue;
        shown.push_back(&x);
        rows[x.r1 & 7] = 0;
        if (x.o >= op_or && x.o <= op_mov) rows[x.r2 & 7] = 0;
    }
    int row = 0;
    for (auto& entry : rows) entry.second = top_margin + 14 + row++ * row_gap;
    const double width = left_margin + static_cast<double>(shown.size() + 1) * column_gap + right_margin;
    const double height = top_margin + 14 + static_cast<double>(rows.size() - 1) * row_gap + 30;
    const double right_end = width - right_margin;

    std::string wiring, symbols;
    wires w(rows);
    for (int r = 0; r < 4; ++r) {
        const int bit = ends.reads[r];
        w.begin(r, left_margin - 8, wiring, ((ends.in_not >> bit) & 1 ? "~in[" : "in[") + std::to_string(bit) + "]");
    }
    for (size_t k = 0; k < shown.size(); ++k) {
        const ot& x = *shown[k];
        const double cx = left_margin + static_cast<double>(k + 1) * column_gap;
        const int d = x.r1 & 7, s = x.r2 & 7;
        symbols += label(cx, top_margin, "middle", std::to_string(k + 1), " font-size=\"10\" fill=\"#888\"");
        switch (x.o) {
        case op_or:
        case op_and:
        case op_xor:
            w.read(s, cx, wiring);
            w.read(d, cx, wiring);
            if (s != d) {
                const double edge = w.y(s) < w.y(d) ? w.y(d) - gate_height / 2.0 : w.y(d) + gate_height / 2.0;
                wiring += line(cx, w.y(s), cx, edge) + dot(cx, w.y(s));
            }
            symbols += gate(static_cast<opcode>(x.o), cx, w.y(d), instruction_text(x));
            break;
        case op_not:
            w.read(d, cx, wiring);
            symbols += gate(static_cast<opcode>(x.o), cx, w.y(d), instruction_text(x));
            break;
        case op_mov:
            if (s == d) break;
            w.read(s, cx, wiring);
            w.begin(d, cx, wiring);
            wiring += "<g class=\"split\"><title>" + markup_escaped(instruction_text(x)) + "</title>" +
                      line(cx, w.y(s), cx, w.y(d)) + dot(cx, w.y(s)) + "</g>\n";
            break;
        case op_movc:
            w.begin(d, cx, wiring);
            symbols += "<g class=\"const\"><title>" + markup_escaped(instruction_text(x)) + "</title>" +
                       label(cx - 4, w.y(d) + 4, "end", (x.r2 & 0xffff) == 0 ? "0" : "1") + "</g>\n";
            break;
        default: break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const int r = ends.writers[i];
        w.read(r, right_end, wiring);
        symbols += label(right_end + 6, w.y(r) + 4, "start",
                         "out[" + std::to_string(i) + "]" + ((ends.out_not >> i) & 1 ? " = ~" : ""));
    }
    w.finish_all(wiring);
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"circuit\" width=\"" << num(width) << "\" height=\""
        << num(height) << "\" viewBox=\"0 0 " << num(width) << " " << num(height) << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
        << label(8, 20, "start", title, " font-size=\"13\" font-weight=\"bold\"") << wiring << symbols << "</svg>\n";
    return out.str();
}

std::string note_svg(const std::string& text) {
    const int width = 16 + 7 * static_cast<int>(text.size()), height = 32;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"note\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" << label(8, 20, "start", text) << "</svg>\n";
    return out.str();
}

std::string table_svg(const sbox_table& table, table_kind kind, const std::string& title) {
    constexpr int cell = 26, left = 34, top = 56;
    int scale = 0;
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b)
            if (a || b) scale = std::max(scale, std::abs(table[a][b]));
    static const char digits[] = "0123456789abcdef";
    const int size_x = left + 16 * cell + 10, size_y = top + 16 * cell + 10;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"heatmap "
        << (kind == table_kind::difference ? "ddt" : "lat") << "\" width=\"" << size_x << "\" height=\"" << size_y
        << "\" viewBox=\"0 0 " << size_x << " " << size_y << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
        << label(4, 18, "start", title, " font-size=\"13\" font-weight=\"bold\"")
        << label(4, 36, "start",
                 kind == table_kind::difference ? "row: input difference a, column: output difference b"
                                                : "row: input mask a, column: output mask b, entry: count - 8",
                 " font-size=\"11\"");
    for (int k = 0; k < 16; ++k) {
        out << label(left + k * cell + cell / 2.0, top - 5, "middle", std::string(1, digits[k]), " font-size=\"11\"");
        out << label(left - 6, top + k * cell + cell / 2.0 + 4, "end", std::string(1, digits[k]), " font-size=\"11\"");
    }
    // The cells share their stroke and font through their groups, which keeps a page of many
    // maps small.
    std::string cells, values;
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) {
            const int v = table[a][b];
            const cell_colour c = colour_of(v, scale);
            const int x = left + b * cell, y = top + a * cell;
            cells += "<rect class=\"cell\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                     std::to_string(cell) + "\" height=\"" + std::to_string(cell) + "\" fill=\"" + c.fill + "\"/>\n";
            values += "<text class=\"value\" x=\"" + num(x + cell / 2.0) + "\" y=\"" + std::to_string(y + cell / 2 + 4) +
                      (c.dark ? "\" fill=\"#fff\">" : "\">") + std::to_string(v) + "</text>\n";
        }
    out << "<g stroke=\"#ddd\">\n" << cells << "</g>\n<g text-anchor=\"middle\" " << font
        << " font-size=\"11\" fill=\"#222\">\n" << values << "</g>\n";
    out << "</svg>\n";
    return out.str();
}
