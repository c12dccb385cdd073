// The pictures: every record of a committed search drawn as a circuit with one gate per
// instruction but mov, heat maps that show each table entry in its place, and the HTML report of
// report --html, which a real browser (headless Chromium, where installed) opens and draws,
// with a hostile S-box name shown as text.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "child_process.h"
#include "analysis/html_report.h"
#include "formats/record.h"
#include "analysis/sbox_properties.h"
#include "tools_support.h"

namespace {

const std::string pass_file = std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt";

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The texts of the elements of class "value", in document order.
std::vector<int> shown_values(const std::string& svg) {
    std::vector<int> values;
    const std::regex value("class=\"value\"[^>]*>(-?[0-9]+)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), value); it != std::sregex_iterator(); ++it)
        values.push_back(std::stoi((*it)[1]));
    return values;
}

// Whether python3 parses every file as XML: a picture with a repeated attribute or a stray '&'
// is no picture to a browser opening it as a file. Empty, or what python3 said.
std::string xml_faults(const std::vector<std::string>& paths) {
    std::string args;
    for (const std::string& p : paths) args += " " + quoted(p);
    const tool_result r = shell("python3 -c 'import sys, xml.dom.minidom\nfor p in sys.argv[1:]: "
                                "xml.dom.minidom.parse(p)'" + args);
    return r.status == 0 ? "" : r.out + r.err;
}

// Headless Chromium in a 1200 x 2000 window with its profile in dir, ready for a last option and
// a page; empty where Chromium is not installed.
std::string chromium_in(const std::string& dir) {
    const tool_result browser = shell("{ command -v chromium || command -v chromium-browser; }");
    if (browser.status != 0 || browser.out.empty()) return "";
    return "HOME=" + quoted(dir) + " timeout 120 " + lines_of(browser.out)[0] +
           " --headless --no-sandbox --disable-gpu --user-data-dir=" + quoted(dir + "/profile") +
           " --window-size=1200,2000 ";
}

TEST(Pictures, CircuitHasAGatePerInstructionButMov) {
    const std::string dir = make_temp_dir();
    const std::vector<std::string> lines = lines_of(read_file(pass_file));
    std::vector<std::string> files;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("found ", 0) != 0) continue;
        const std::string number = lines[i].substr(6, lines[i].find(' ', 6) - 6);
        size_t gates = 0, movs = 0;
        for (size_t k = i + 9; k < lines.size() && lines[k].rfind("found ", 0) != 0; ++k) {
            const std::string op = lines[k].substr(0, lines[k].find(' '));
            gates += op == "or" || op == "and" || op == "xor" || op == "not";
            movs += op == "mov";
        }
        const tool_result r = sbtool({"emit", "--lang", "svg", pass_file, number});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count_of(r.out, "<g class=\"gate "), gates) << "record " << number;
        EXPECT_EQ(count_of(r.out, "<g class=\"split\""), movs) << "record " << number;
        for (const char* end : {">in[0]<", ">in[3]<", ">out[0]<", ">out[3]<"})
            EXPECT_EQ(count_of(r.out, end), 1u) << "record " << number << " " << end;
        files.push_back(dir + "/record-" + number + ".svg");
        write_file(files.back(), r.out);
    }
    EXPECT_EQ(files.size(), 12u);
    // Wired for SKINNY-64, record 5 reads r0=in[1] r1=in[2] r2=in[3] r3=in[0]: the rows, top to
    // bottom, name those inputs.
    const tool_result wired = sbtool({"emit", "--lang", "svg", "--sbox", "c6901a2b385d4e7f", pass_file, "5"});
    ASSERT_EQ(wired.status, 0) << wired.err;
    size_t at = 0;
    for (const char* input : {">in[1]<", ">in[2]<", ">in[3]<", ">in[0]<"}) {
        at = wired.out.find(input, at);
        ASSERT_NE(at, std::string::npos) << input << " (in order)\n" << wired.out;
    }
    if (shell("command -v python3").status != 0) GTEST_SKIP() << "python3 is missing: the SVG files are not parsed";
    EXPECT_EQ(xml_faults(files), "");
}

// Each entry in its row and column (a transposed map shows other numbers for an S-box whose
// tables are not symmetric); usage faults in one line.
TEST(Pictures, HeatMapsShowEveryEntryInPlace) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/name.in", "1a4c6f392db7508e  # GIFT <&>\n");    const sbox_values gift = {1, 10, 4, 12, 6, 15, 3, 9, 2, 13, 11, 7, 5, 0, 8, 14};
    for (const char* kind : {"ddt", "lat"}) {
        const tool_result r = sbtool({"analyze", "--svg", kind, "@" + dir + "/name.in"});
        ASSERT_EQ(r.status, 0) << r.err;
        const sbox_table table = std::string(kind) == "ddt" ? difference_table(gift) : linear_table(gift);
        std::vector<int> expected;
        for (const auto& row : table) expected.insert(expected.end(), row.begin(), row.end());
        EXPECT_EQ(shown_values(r.out), expected) << kind;
        EXPECT_NE(r.out.find("table of GIFT &lt;&amp;&gt;</text>"), std::string::npos) << kind;
        write_file(dir + "/" + kind + ".svg", r.out);
    }
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } faults[] = {
        {{"--svg", "dot", "1a4c6f392db7508e"}, 2, "--svg takes ddt or lat, not \"dot\""},
        {{"--svg", "ddt", "--json", "1a4c6f392db7508e"}, 2, "--svg draws a table as a picture: give it without"},
        {{"--svg", "lat", "1a4c6f392db7508e", "c56b90ad3ef84712"}, 1, "--svg draws the table of one S-box, and 2 are"},
    };
    for (const auto& f : faults) {
        std::vector<std::string> args = {"analyze"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        const tool_result r = sbtool(args);
        EXPECT_EQ(r.status, f.status) << r.err;
        EXPECT_EQ(r.err.rfind("sbtool analyze: " + f.message, 0), 0u) << r.err;
    }
    if (shell("command -v python3").status != 0) GTEST_SKIP() << "python3 is missing: the SVG files are not parsed";
    EXPECT_EQ(xml_faults({dir + "/ddt.svg", dir + "/lat.svg"}), "");
}

// One page for three S-boxes: SKINNY-64 (found with its inverse) under a hostile name, GIFT
// (found, its inverse not) and PRESENT (neither). Headless Chromium draws it into a screenshot
// left in the test's directory, and its parsed document holds what the file holds, no script.
TEST(HtmlReport, BrowserShowsHeatMapsAndCircuits) {
    const std::string dir = make_temp_dir(), page = dir + "/page.html";
    const std::string hostile = "<script>alert(1)</script> & \"Q\"";
    write_file(dir + "/sboxes.in", "c6901a2b385d4e7f  # " + hostile + "\n1a4c6f392db7508e  # GIFT\n"
                                   "c56b90ad3ef84712  # PRESENT\n");
    write_file(page, "an older page\n");
    const tool_result r = sbtool_program({"report", "--html", page, "--sboxes", "@" + dir + "/sboxes.in", pass_file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_file(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(count_of(html, "<section class=\"sbox\""), 3u);
    EXPECT_EQ(count_of(html, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"heatmap ddt\""), 3u);
    EXPECT_EQ(count_of(html, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"heatmap lat\""), 3u);
    EXPECT_EQ(count_of(html, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"circuit\""), 3u);
    EXPECT_EQ(count_of(html, "No program found yet."), 3u);
    EXPECT_EQ(count_of(html, "void GIFT(const uint64_t in[4], uint64_t out[4])"), 1u);
    // The name is text, never markup, and the page fetches nothing.
    EXPECT_EQ(count_of(html, "<script"), 0u);
    EXPECT_EQ(count_of(html, "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Q&quot;</h2>"), 1u);
    EXPECT_FALSE(std::regex_search(html, std::regex("(src|href)\\s*=\\s*\"?[a-z]*:?//|url\\(|@import")));

    const std::string chromium = chromium_in(dir);
    if (chromium.empty()) GTEST_SKIP() << "Chromium is missing: the page is not opened in a browser";
    const std::string shot = std::string(TEST_BINARY_DIR) + "/tests/html-report.png";
    std::remove(shot.c_str());
    const tool_result drawn = shell(chromium + "--screenshot=" + quoted(shot) + " file://" + quoted(page));
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const std::string png = read_file(shot);
    ASSERT_GT(png.size(), 24u) << shot;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x04\xb0\0\0\x07\xd0", 8)) << "not 1200 x 2000 pixels";
    // A blank window of that size compresses to some 12 kB; heat maps and circuits to far more.
    EXPECT_GT(png.size(), 60000u);
    const tool_result dom = shell(chromium + "--dump-dom file://" + quoted(page));
    ASSERT_EQ(dom.status, 0);
    EXPECT_EQ(count_of(dom.out, "<svg"), 9u);
    EXPECT_EQ(count_of(dom.out, "<g class=\"gate "), count_of(html, "<g class=\"gate "));
    EXPECT_EQ(count_of(dom.out, "<script"), 0u);
}

// A circuit wider than the page's column (23 instructions: PRESENT's 18 and five that change
// nothing, 1326 pixels) is scaled down to it, so that in a 1200-pixel window neither the page
// nor the picture scrolls sideways: a script added to a copy of the page writes the widths
// that Chromium lays out into the document it dumps.
TEST(HtmlReport, WideCircuitFitsTheColumn) {
    const std::string dir = make_temp_dir(), page = dir + "/page.html";
    std::string record = read_file(std::string(TEST_LIST_DIR) + "/present.construct.txt");
    record.replace(record.find(" r 18 "), 6, " r 23 ");
    write_file(dir + "/long.txt", record + "not 0\nnot 0\nnot 1\nnot 1\nmov 5,4\n");
    const tool_result r = sbtool_program({"report", "--html", page, "--sboxes", "c56b90ad3ef84712", "long.txt"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_file(page);
    EXPECT_NE(html.find("<b>23 instructions</b>"), std::string::npos);
    EXPECT_NE(html.find("class=\"circuit\" width=\"1326\""), std::string::npos);
    const std::string chromium = chromium_in(dir);
    if (chromium.empty()) GTEST_SKIP() << "Chromium is missing: the page is not laid out";
    const std::string probe =
        "<script>let wide = 0; for (const p of document.querySelectorAll('.picture')) wide += p.scrollWidth > "
        "p.clientWidth; document.body.insertAdjacentHTML('beforeend', '<p id=\"probe\">' + wide + ' ' + "
        "document.documentElement.scrollWidth + '</p>');</script>";
    std::string probed = html;
    probed.insert(probed.find("</body>"), probe);
    write_file(dir + "/probed.html", probed);
    const tool_result dom = shell(chromium + "--dump-dom file://" + quoted(dir + "/probed.html"));
    ASSERT_EQ(dom.status, 0) << dom.err;
    std::smatch widths;
    ASSERT_TRUE(std::regex_search(dom.out, widths, std::regex("<p id=\"probe\">(\\d+) (\\d+)</p>"))) << dom.out;
    EXPECT_EQ(widths[1], "0") << "pictures that scroll sideways";
    EXPECT_LE(std::stoi(widths[2]), 1200) << "the page scrolls sideways";
    shell("rm -rf " + quoted(dir));
}

// The proven bound, where the data has one: "proven shortest" when the program meets it, the gap
// otherwise, the bound alone without a program; no bounds column where none is known.
TEST(HtmlReport, ShowsTheProvenBoundWhereKnown) {
    std::ostringstream err;
    const std::vector<located_record> records = read_records({pass_file}, "report", true, err);
    ASSERT_FALSE(records.empty()) << err.str();
    const record& r = records[0].fields;  // 16 instructions
    const std::optional<program_match> same = find_match(r.sbox, r.sbox, {});
    ASSERT_TRUE(same.has_value());
    const report_program program{r, *same, 16, "a test"};
    const struct {
        std::optional<report_program> direct;
        std::optional<long> bound;
        std::string shown;
    } cases[] = {
        {program, 16, "<span class=\"proven\">Proven shortest: no program has fewer than 16 instructions.</span>"},
        {program, 13, "found as a test. Proven lower bound: 13 instructions (3 above it).</p>"},
        {std::nullopt, 12, "No program found yet.</p>\n<p>Proven lower bound: 12 instructions.</p>"},
        {program, std::nullopt, "found as a test.</p>"},
    };
    for (const auto& c : cases) {
        const std::string page = html_report({"test", "t", {}, {{"S", r.sbox, r.inverse, c.direct, {}, c.bound, {}}}});
        EXPECT_NE(page.find(c.shown), std::string::npos) << c.shown;
        EXPECT_EQ(page.find("<th>proven lower bounds</th>") != std::string::npos, c.bound.has_value()) << c.shown;
        EXPECT_EQ(count_of(page, "Proven"), c.bound ? 1u : 0u) << c.shown;
    }
}

}  // namespace
