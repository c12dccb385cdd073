"""The Python module against sbtool: the same figures, lists, output files and code, runs that
stop cleanly however they are stopped, and refusals with sbtool's messages and statuses."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

import pytest
import sboxsearch as sb

SBTOOL = os.environ["SBTOOL"]
SINGLE = os.path.join(os.environ["SBOXSEARCH_SOURCE"], "tests", "lists", "single.txt")
PRESENT, PICCOLO = "c56b90ad3ef84712", "e4b238091a7f6c5d"


def sbtool(*args):
    return subprocess.run([SBTOOL, *map(str, args)], capture_output=True, text=True)


def read(path):
    with open(path) as f:
        return f.read()


def sbtool_run(tmp_path, name, *args):
    """A directory holding single.txt as sb2.txt, after sbtool search with args when given."""
    d = tmp_path / name
    d.mkdir()
    shutil.copy(SINGLE, d / "sb2.txt")
    if args:
        assert sbtool("search", "--threads", 1, "--dir", d, *args).returncode == 0
    return d


@pytest.mark.parametrize("sbox", [PRESENT, "0123456789abcdef", "0" * 16])
def test_analysis_is_sbtools(sbox):
    ours, theirs = sb.analyze(sbox), json.loads(sbtool("analyze", "--json", "--tables", sbox).stdout)["sboxes"][0]
    fields = {"bijection": "bijective", "involution": "involution", "differential_uniformity": "uniformity",
              "linearity": "linearity", "nonlinearity": "nonlinearity", "differential_branch_number":
              "differential_branch", "linear_branch_number": "linear_branch", "max_xor": "max_xor",
              "max_lat": "max_lat", "single": "single", "fixed_points": "fixed_points",
              "difference_table": "difference_table", "linear_table": "linear_table", "sbox": "hex"}
    assert {k: getattr(ours, a) for k, a in fields.items()} == {k: theirs[k] for k in fields}
    assert [[b["degree"], b["anf"], b["polynomial"]] for b in theirs["bits"]] == \
        [list(b) for b in zip(ours.degrees, ours.anf, ours.polynomials)]
    assert ours.inverse == theirs["inverse_values"]
    assert all(f" {a}={getattr(ours, a)!r}" in repr(ours) for a in fields.values() if not a.endswith("table"))


@pytest.mark.parametrize("options", [[], ["inverse"], ["inverse", "perms"], ["out_xor"]])
def test_target_lists_are_sbtools(options):
    ours = sb.targets([PRESENT, [int(c, 16) for c in PICCOLO]], **{o: True for o in options})
    assert ours == sbtool("targets", *["--" + o.replace("_", "-") for o in options], PRESENT, PICCOLO).stdout


def test_one_pass_writes_what_sbtool_writes(tmp_path):
    ref = sbtool_run(tmp_path, "sbtool", "--passes", 1)
    assert sb.load_file(SINGLE).sboxes == 1
    records = []
    summary = sb.run(dir=str(tmp_path), passes=1, checkpoints=True, on_record=records.append)
    for name in ["prgs1b.txt", "prgs1b.txt.checkpoint", "sb2.txt"]:
        assert read(tmp_path / name) == read(ref / name), name
    output = read(ref / "prgs1b.txt")
    assert records and "".join(r.text for r in records) == output[output.index("found"):].replace("Starting 1\n", "")
    assert (summary.cancelled, summary.figures.passes_done, summary.figures.records) == (False, 1, len(records))
    assert all(f" {a}={getattr(o, a)!r}" in repr(o) for o in [summary, summary.figures] for a in dir(o) if a[0] != "_")
    on_two_threads = [r.text for r in sb.Search(dir=str(tmp_path / "sbtool"), passes=1, threads=2, force=True)]
    assert on_two_threads == [r.text for r in records]
    for lang, harness in [("c", False), ("asm", False), ("dot", False), ("python", True)]:
        for sbox in [None, sb.hex(sb.parse_sbox(read(SINGLE)))]:
            given = ["--sbox", sbox] if sbox else []
            given += ["--harness"] if harness else []
            expected = sbtool("emit", "--lang", lang, *given, ref / "prgs1b.txt", records[0].number).stdout
            assert sb.emit(records[0], lang=lang, sbox=sbox, harness=harness) == expected
            path = str(ref / "prgs1b.txt")
            assert sb.emit_from_file(path, records[0].number, lang=lang, sbox=sbox, harness=harness) == expected
            if lang == "python":  # the harness checks all 16 inputs and fails with status 1 on a wrong one
                assert subprocess.run([sys.executable, "-c", expected]).returncode == 0


# Every stop happens on an event of the run (its second pass, its first record), not after a
# time, so that the run is still in one of the two passes the resumed run ends with.
def in_second_pass(act):
    def on_progress(p):
        assert all(f" {a}={getattr(p, a)!r}" in repr(p) for a in dir(p) if a[0] != "_")
        if p.pass_number == 1:
            act()
    return on_progress


def stop_in_a_callback(d):
    def stop():
        raise ValueError("enough")
    with pytest.raises(ValueError):
        sb.run(dir=d, checkpoints=True, on_progress=in_second_pass(stop))


def ctrl_c_in_run(d):
    with pytest.raises(KeyboardInterrupt):
        sb.run(dir=d, checkpoints=True, on_progress=in_second_pass(lambda: os.kill(os.getpid(), signal.SIGINT)))


def ctrl_c_while_iterating(d):
    with pytest.raises(KeyboardInterrupt):
        for _ in sb.Search(dir=d, checkpoints=True):
            os.kill(os.getpid(), signal.SIGINT)


def cancel_from_a_thread(d):
    s = sb.Search(dir=d, checkpoints=True)
    second_pass = threading.Event()
    canceller = threading.Thread(target=lambda: (second_pass.wait(), s.cancel()))
    canceller.start()
    assert s.run(on_progress=in_second_pass(second_pass.set)).cancelled
    canceller.join()


@pytest.mark.parametrize("stop", [stop_in_a_callback, ctrl_c_in_run, ctrl_c_while_iterating, cancel_from_a_thread])
def test_a_stopped_run_goes_on_as_if_never_stopped(tmp_path, stop):
    ref = sbtool_run(tmp_path, "whole", "--passes", 2)
    sb.load_file(SINGLE)
    stop(str(tmp_path))
    assert sbtool("search", "--resume", "--passes", 2, "--threads", 1, "--dir", tmp_path).returncode == 0
    assert read(tmp_path / "prgs1b.txt") == read(ref / "prgs1b.txt")


def test_two_lists_held_at_once_search_as_each_alone(tmp_path):
    paths = [SINGLE, os.path.join(os.path.dirname(SINGLE), "few.txt")]
    lists = [sb.TargetList(read(paths[0])), sb.TargetList.from_file(paths[1])]
    assert [l.info.sboxes for l in lists] == [1, 2]
    dirs = [tmp_path / "single", tmp_path / "few"]
    runs = [sb.Search(dir=str(d), passes=2, target_list=l) for d, l in zip(dirs, lists)]
    records = [[], []]
    threads = [threading.Thread(target=lambda k=k: records[k].extend(r.text for r in runs[k])) for k in (0, 1)]
    [t.start() for t in threads] + [t.join(120) for t in threads]
    for k, path in enumerate(paths):
        alone = tmp_path / f"alone{k}"
        alone.mkdir()
        shutil.copy(path, alone / "sb2.txt")
        assert sbtool("search", "--threads", 1, "--passes", 2, "--dir", alone).returncode == 0
        assert read(dirs[k] / "prgs1b.txt") == read(alone / "prgs1b.txt"), path
        output = read(alone / "prgs1b.txt")
        assert records[k] and "".join(records[k]) == re.sub(r"Starting \d+\n", "", output[output.index("found"):])


def test_a_run_holds_its_list_and_its_directory(tmp_path):
    sb.load_file(SINGLE)
    run = sb.Search(dir=str(tmp_path))
    next(iter(run))
    with pytest.raises(sb.Error, match="a run is going on"):
        sb.load_file(SINGLE)
    with pytest.raises(sb.Error, match="another search is running in"):
        sb.Search(dir=str(tmp_path))
    run.cancel()
    assert list(run) == [] and run.summary.cancelled
    sb.load_file(SINGLE)
    sb.Search(dir=str(tmp_path), force=True)


def test_a_run_that_cannot_write_its_files_raises_and_the_interpreter_goes_on(tmp_path):
    # Files above 4 KiB cannot be written in the child: the first checkpoint fails.
    script = """
import resource, signal, sys, sboxsearch as sb
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
for threads in (1, 2):
    d = sys.argv[1] + "/" + str(threads)
    try:
        sb.run(dir=d, passes=2, threads=threads, checkpoints=True, target_list=sb.TargetList.from_file(sys.argv[2]))
    except sb.Error as e:
        print(threads, e.status, e)
print("goes on")
"""
    for threads in "12":
        (tmp_path / threads).mkdir()
    few = os.path.join(os.path.dirname(SINGLE), "few.txt")
    child = subprocess.run([sys.executable, "-c", script, str(tmp_path), few], capture_output=True, text=True)
    assert child.stdout == "".join(f"{t} 1 Error writing prgs1b.txt.checkpoint.new: File too large\n" for t in "12") + \
        "goes on\n", child.stderr
    for threads in "12":
        assert "\nStarting" not in read(tmp_path / threads / "prgs1b.txt"), "the header alone"


@pytest.mark.parametrize("call, status, sbtool_args", [
    (lambda: sb.analyze("123"), 1, ["analyze", "123"]),
    (lambda: sb.targets([PRESENT, "0" * 16]), 1, None),
    (lambda: sb.load("1 2 3\n"), 1, None),
    (lambda: sb.emit("found 1 r 1\n", lang="x"), 2, ["emit", "--lang", "x", "-", "1"]),
    (lambda: sb.Search(threads=-1), 2, None),
])
def test_refusals_carry_sbtools_status_and_message(call, status, sbtool_args):
    with pytest.raises(sb.Error) as refused:
        call()
    assert refused.value.status == status
    if sbtool_args:
        assert str(refused.value).split(": ", 1)[-1] == sbtool(*sbtool_args).stderr.strip().split(": ", 2)[-1]



def test_a_target_list_of_another_kind_says_what_is_expected():
    info = sb.load_file(SINGLE)
    for given in [1, "sb2.txt", info]:
        for call in [sb.Search, sb.run]:
            with pytest.raises(TypeError, match=re.escape("target_list is a TargetList, as TargetList(text) and "
                                                          "TargetList.from_file(path) make it, or None for the list "
                                                          f"loaded last, not {type(given).__name__}")):
                call(target_list=given)


def test_an_sbox_of_another_kind_says_what_is_expected():
    for given, raised, says in [(None, TypeError, "not NoneType"), (b"0" * 16, TypeError, "not bytes"),
                                ({}, TypeError, "not dict"), ([1.0] * 16, TypeError, "not a sequence holding a float"),
                                ([10 ** 30] * 16, sb.Error, "S-box: the value 1" + "0" * 30 + " is not 0..15")]:
        for call in [sb.hex, sb.analyze, lambda s: sb.targets([s])] + ([lambda s: sb.emit("", sbox=s)] if given else []):
            with pytest.raises(raised, match=re.escape(says)):
                call(given)


@pytest.mark.filterwarnings("error::pytest.PytestUnhandledThreadExceptionWarning")
def test_threads_sharing_one_search_take_every_record_once_and_end(tmp_path):
    sb.load_file(SINGLE)
    for _ in range(5):
        search, taken = sb.Search(dir=str(tmp_path), passes=2, force=True), []
        consumers = [threading.Thread(target=lambda: taken.extend(r.text for r in search), daemon=True) for _ in "ab"]
        [c.start() for c in consumers] + [c.join(60) for c in consumers]
        assert not any(c.is_alive() for c in consumers)
        assert len(set(taken)) == len(taken) == search.summary.figures.records > 0


def test_a_proof_is_sbtools_and_ends_when_cancelled(tmp_path):
    # The same lengths, bound and files as sbtool prove; no files without a directory.
    proof = sb.prove([PRESENT, PICCOLO], names=["PRESENT", "Piccolo"], up_to=9, threads=1, dir=str(tmp_path / "p"))
    assert sbtool("prove", "--up-to", 9, "--threads", 1, "--dir", tmp_path / "q", PRESENT, PICCOLO).returncode == 0
    ours = json.loads(read(tmp_path / "p" / "prove.json"))
    theirs = json.loads(read(tmp_path / "q" / "prove.json"))
    assert [(r.sbox, r.lower_bound, r.shortest, [(l.length, l.found, l.nodes) for l in r.lengths]) for r in proof] == \
           [(e["sbox"], e["lower_bound"], e["shortest"], [(l["length"], l["found"], l["nodes"]) for l in e["lengths"]])
            for e in theirs["sboxes"]]
    assert [e["name"] for e in ours["sboxes"]] == ["PRESENT", "Piccolo"] and proof[0].lower_bound == 10
    one = sb.prove("0123456789abcdef")
    assert (one.lower_bound, one.shortest, one.program) == (0, 0, []) and "shortest 0" in one._repr_html_()
    not0 = sb.prove("1032547698badcfe")
    assert (not0.shortest, not0.program) == (1, ["not 0"]) and "<svg" in not0._repr_html_()
    assert "(0x1032547698badcfe): record 1, 1 instructions" in not0.code("c")
    with pytest.raises(sb.Error, match="no program has been found"):
        proof[0].code()
    # Cancelled from another thread: it ends soon, with what it had decided.
    prover, heard = sb.Prover(PRESENT, threads=1), []
    threading.Timer(1.0, prover.cancel).start()
    cut = prover.run(on_length=lambda r, l: heard.append(l.length))
    assert cut.shortest is None and cut.lower_bound == heard[-1] + 1
    with pytest.raises(sb.Error, match="runs once"):
        prover.run()
    for call, raised, says in [(lambda: sb.prove("0123456789abcde0"), sb.Error, "not a bijection"),
                               (lambda: sb.prove(PRESENT, tme=3), TypeError, "unexpected keyword argument 'tme'"),
                               (lambda: sb.prove(PRESENT, variants="in-xor"), sb.Error, "in-xor and out-xor"),
                               (lambda: sb.prove(PRESENT, resume=True), sb.Error, "cannot resume")]:
        with pytest.raises(raised, match=re.escape(says)):
            call()
    assert "up_to (N)" in sb.prove.__doc__ and "time_each (DURATION)" in sb.Prover.__doc__


def test_a_find_gives_checked_programs_with_their_bounds_and_ends_when_cancelled(tmp_path):
    temporary = lambda: {d for d in os.listdir("/tmp") if d.startswith("sboxsearch-find-")}
    before = temporary()
    finder, heard = sb.Finder([PRESENT], names=["PRESENT"], threads=2), []
    threading.Timer(10, finder.cancel).start()
    [found] = finder.run(on_change=heard.append)
    assert heard and {p.name for p in heard[-1]} == {"PRESENT"}
    for p, sbox in [(found, PRESENT), (found.inverse, sb.hex(sb.analyze(PRESENT).inverse))]:
        assert p.sbox == sbox and p.found and p.how in ("search", "shrunk", "constructive", "proved", "beam")
        assert p.lower_bound is not None and p.lower_bound <= p.length == len(p.program) and p.shortest == (
            p.lower_bound == p.length)
        assert "(0x%s)" % sbox in p.code("c") and "<svg" in p._repr_html_()
    assert found.inverse.inverse is None and temporary() == before, "its temporary folder is gone"
    with pytest.raises(sb.Error, match=re.escape("unknown language \"x\"")):
        found.code("x")
    for call, raised, says in [(lambda: sb.find("0123456789abcde0"), sb.Error, "not a bijection"),
                               (lambda: sb.find(PRESENT, members=0), sb.Error, "--members takes a whole number"),
                               (lambda: sb.find(PRESENT, tim=3), TypeError, "unexpected keyword argument 'tim'")]:
        with pytest.raises(raised, match=re.escape(says)):
            call()
    assert "members (M)" in sb.find.__doc__
