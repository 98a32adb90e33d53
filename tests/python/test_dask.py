"""Many documents as Dask tasks give what the command gives."""

import os
import signal
import subprocess
import threading
import time

from pathlib import Path

import pytest

from conftest import FIXTURES, tree

pytest.importorskip("dask")

DOCUMENTS = FIXTURES[:6]


@pytest.fixture(scope="module")
def batch(corpus, damaged):
    """The documents of a batch: corpus fixtures, one of them twice, and a
    damaged one."""
    return [corpus / name for name in DOCUMENTS] + [corpus / DOCUMENTS[0], damaged / "truncated.docx"]


@pytest.fixture(scope="module")
def cli_batch(cli, batch, tmp_path_factory):
    folder = tmp_path_factory.mktemp("cli-batch")
    result = subprocess.run([cli, "convert", *map(str, batch), "-o", str(folder)], capture_output=True, timeout=300)
    assert result.returncode == 5, "the damaged document fails, the others convert"
    return folder


def check_records(records, batch, folder):
    assert [r["path"] for r in records] == [str(p) for p in batch]
    good, bad = records[:-1], records[-1]
    assert all(r["error"] is None and r["exit_code"] == 0 and r["sections"] >= 1 and r["bytes"] > 0 for r in good)
    assert bad["error"].startswith("DamagedDocumentError") and bad["sections"] == 0 and bad["exit_code"] == 5
    assert all(r["output"].startswith(str(folder)) and r["seconds"] >= 0 for r in records)


def without_report(files):
    """The command's batch output without its failure report, which the
    records stand for in Python."""
    return {name: data for name, data in files.items() if name != "failures.jsonl"}


def test_a_local_cluster_of_two_processes_writes_what_the_command_writes(sectex, batch, cli_batch, tmp_path):
    from distributed import Client, LocalCluster

    import sectex.dask

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        records = sectex.dask.convert_many(batch, tmp_path, client=client)
    check_records(records, batch, tmp_path)
    assert tree(tmp_path) == without_report(tree(cli_batch))


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_local_schedulers_write_what_the_command_writes(sectex, batch, cli_batch, tmp_path, scheduler):
    import dask

    import sectex.dask

    with dask.config.set(num_workers=2):
        records = sectex.dask.convert_many(batch, tmp_path, scheduler=scheduler, per_task=2)
    check_records(records, batch, tmp_path)
    assert tree(tmp_path) == without_report(tree(cli_batch))


def test_failures_are_the_lines_of_the_commands_report(sectex, batch, cli_batch, tmp_path):
    import json

    import sectex.dask

    records = sectex.dask.convert_many(batch, tmp_path)
    lines = (cli_batch / "failures.jsonl").read_text().splitlines()
    assert sectex.dask.failures(records) == [json.loads(line) for line in lines]
    assert tuple(sectex.dask.failures(records)[0]) == sectex.dask.FAILURE_FIELDS


def pids_holding(path, pids):
    """The processes among pids that have path open."""
    holding = []
    for pid in pids:
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == str(path):
                    holding.append(pid)
                    break
            except OSError:
                pass
    return holding


def ended(pid):
    """Whether the process has ended, its files closed (a zombie, or reaped)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def poll(probe, what):
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.02)
    raise AssertionError(f"waited in vain for {what}")


def open_when_read(pipe):
    """The write end of pipe, once a conversion opens it to read; that
    conversion then waits for the bytes, in the middle of its document."""
    def attempt():
        try:
            return os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return None
    return poll(attempt, f"a worker to open {pipe}")


def test_a_worker_killed_mid_document_leaves_no_half_written_or_duplicated_folder(sectex, corpus, damaged,
                                                                                  tmp_path):
    from distributed import Client, LocalCluster

    import sectex.dask

    pipe = tmp_path / "held.docx"
    os.mkfifo(pipe)
    documents = [corpus / name for name in FIXTURES] * 3
    documents.insert(len(documents) // 2, pipe)
    documents.append(damaged / "truncated.docx")
    out = tmp_path / "out"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        outcome = {}
        run = threading.Thread(target=lambda: outcome.update(
            records=sectex.dask.convert_many(documents, out, client=client, per_task=1)))
        run.start()
        writer = open_when_read(pipe)
        [victim] = poll(lambda: pids_holding(pipe, client.run(os.getpid).values()), "the reading worker")
        os.kill(victim, signal.SIGKILL)
        poll(lambda: ended(victim), "the killed worker to end")
        os.close(writer)
        # The scheduler gives the document to another worker: now every
        # reader of the pipe gets the document's bytes.
        while run.is_alive():
            try:
                writer = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                run.join(0.02)
                continue
            os.set_blocking(writer, True)
            try:
                os.write(writer, (corpus / FIXTURES[0]).read_bytes())
            except BrokenPipeError:
                pass
            os.close(writer)
        run.join()
    records = outcome["records"]
    assert [r["path"] for r in records] == [str(p) for p in documents]
    assert all(r["error"] is None for r in records[:-1]), [r["error"] for r in records if r["error"]]
    assert sectex.dask.failures(records) == [{"path": str(damaged / "truncated.docx"), "exit_code": 5,
                                              "message": records[-1]["error"].split(": ", 1)[1]}]
    # One folder per converted document, each whole and marked complete; the
    # staging of the killed worker is gone.
    assert sorted(p.name for p in out.iterdir()) == sorted(os.path.basename(r["output"]) for r in records[:-1])
    for record in records[:-1]:
        folder = Path(record["output"])
        assert (folder / "sections.json").is_file() and (folder / ".sectex-complete").is_file()
        if record["path"] != str(pipe):
            assert sectex._sectex.is_complete(record["path"], record["output"])
    assert not [p for p in out.rglob(".sectex-*") if p.name != ".sectex-complete"]


def test_records_as_a_dask_frame(sectex, batch, tmp_path):
    import sectex.dask

    frame = sectex.dask.convert_many(batch, tmp_path, as_frame=True, kind="text").compute()
    assert list(frame.columns) == list(sectex.dask.RECORD_FIELDS)
    assert len(frame) == len(batch)
    assert frame["error"].isna().sum() == len(batch) - 1
    assert (frame["sections"] >= 0).all() and frame["bytes"].dtype == "int64"


@pytest.mark.parametrize("kind", ["text", "html"])
def test_sections_bag_holds_every_section(sectex, corpus, kind):
    import sectex.dask

    paths = [corpus / name for name in DOCUMENTS]
    records = sectex.dask.sections_bag(paths, kind=kind).compute(scheduler="threads")
    expected = []
    for path in paths:
        with sectex.convert(path, kind) as document:
            expected += [(str(path), s.number, s.title, s.level, document.render(s), document.notes(s))
                         for s in document.sections]
    assert [(r["document"], r["number"], r["title"], r["level"], r[kind], r["notes"]) for r in records] == expected


def test_chunks_many_holds_every_documents_chunks(sectex, corpus):
    import sectex.dask

    paths = [corpus / name for name in DOCUMENTS]
    records = sectex.dask.chunks_many(paths, max_chars=500).compute(scheduler="threads")
    expected = []
    for path in paths:
        with sectex.convert(path) as document:
            expected += document.chunks(max_chars=500)
    assert records == expected
    frame = sectex.dask.chunks_many(paths, max_chars=500, as_frame=True).compute(scheduler="threads")
    assert len(frame) == len(expected)
    assert list(frame["text"]) == [r["text"] for r in expected]
    assert set(frame["file"]) == {path.name for path in paths}


def test_sections_bag_raises_for_a_damaged_document(sectex, damaged):
    import sectex.dask

    bag = sectex.dask.sections_bag([damaged / "truncated.docx"])
    with pytest.raises(sectex.DamagedDocumentError):
        bag.compute(scheduler="threads")


def test_bad_options_fail_before_any_task(sectex, batch, tmp_path):
    import sectex.dask

    with pytest.raises(ValueError):
        sectex.dask.convert_many(batch, tmp_path / "out", charset="no-such-charset")
    with pytest.raises(TypeError):
        sectex.dask.sections_bag(batch, headings=True)
    assert not (tmp_path / "out").exists()
