// Code from a record of the search output: bitsliced C (plain or with SSE2, AVX2 or NEON
// intrinsics), x86-64, AArch64 or RISC-V assembly, Verilog, VHDL, Python or a Graphviz graph of
// its program's data flow, for the record's own S-box or for one it computes up to the order
// of its input and output bits (sbtool emit, and the library's emit).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/record.h"
#include "formats/sbox_text.h"
#include "analysis/shortest.h"

// What code to make of a record.
struct emit_request {
    std::string lang = "c";          // "c", "sse2", "avx2", "neon", "asm", "arm64", "riscv64",
                                     // "verilog", "vhdl", "python", "dot" or "svg"
    std::string type = "uint64_t";   // the C word type
    std::string name = "sbox";       // the function or graph name
    std::optional<std::string> sbox; // code for exactly this S-box; none: the record's own
    bool inverse = false;            // with sbox: code for its inverse instead
    bool harness = false;            // add a self-test of all 16 inputs
};

// The languages of --lang: whether lang is one, the extension of its files (".c", ".v",
// ".sse2.c"), and text as a one-line comment of it.
bool is_language(const std::string& lang);
std::string code_extension(const std::string& lang);
std::string code_comment_line(const std::string& lang, const std::string& text);
// A user's name (any bytes) as it may stand in a comment of lang: shown_name's text, which holds
// no line end, with nothing that ends the comment or changes what the file means kept apart:
// C's "*/" and "/*" as "* /" and "/ *", XML's "--" as "- -" (with its noncharacters U+FFFE and
// U+FFFF escaped), Python's coding declaration "coding:" as "coding :".
std::string code_comment_name(const std::string& lang, const std::string& name);
// Empty when a C identifier can name the code in lang (with its self-test when harness), else
// why not ("a VHDL reserved word").
std::string name_problem(const std::string& lang, const std::string& name, bool harness);
// A --lang LIST of languages separated by commas, each once (a usage error names one unknown).
std::vector<std::string> read_languages(const std::string& list);

// The request's usage faults, in the order sbtool emit reports them: an unknown language,
// another type than uint64_t for a language but C, a self-test of a graph, an inverse without
// an S-box (usage errors).
void check_emit_usage(const emit_request& q);
// The request's names: a type that is no C type name, a name that is no C identifier or that
// the language (or the self-test) cannot take (bad data).
void check_emit_names(const emit_request& q);

// The record `number` of the file at path as split_output gives it, parsed and checked: whole,
// with its S-box in 0..15 and computed by its program (bad data naming path otherwise).
record checked_record(const raw_record& raw, const std::string& path, long number);

// The record with report number `number` in the search output at path ("-": standard input),
// checked as checked_record checks it; bad data naming path when there is none.
record find_record(const std::string& path, long number);

// The code the request asks for, for a checked record of the file at path (named in messages);
// refuses (bad data) a request's S-box that the record does not compute up to relabelling.
std::string emit_code(const record& r, const emit_request& q, const std::string& path);

// The C function of sbtool emit --sbox for record r wired by match m to compute target (each
// complemented input or output read or written with ~), with its comment, which names the
// record as `source` ("record 3"), but without the #include line: the function `name` on
// uint64_t words. The code is first run on all 16 inputs as it is wired; a bad-data error when
// it does not compute target, or when the program loads a constant that has no bitsliced form.
// The code of language lang (with its self-test when harness) that sbtool emit --sbox writes
// for record r wired by m to compute target, complemented inputs and outputs included, its
// first comment naming the record as `source`; checked as c_function_for checks it.
std::string code_for(const record& r, const program_match& m, const sbox_values& target, const std::string& lang,
                     const std::string& name, const std::string& source, bool harness = false);

std::string c_function_for(const record& r, const program_match& m, const sbox_values& target,
                           const std::string& name, const std::string& source);
