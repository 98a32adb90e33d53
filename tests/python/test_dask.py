"""Many documents as Dask tasks give what the command gives."""

import subprocess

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
    assert all(r["error"] is None and r["sections"] >= 1 and r["bytes"] > 0 for r in good)
    assert bad["error"].startswith("DamagedDocumentError") and bad["sections"] == 0
    assert all(r["output"].startswith(str(folder)) and r["seconds"] >= 0 for r in records)


def test_a_local_cluster_of_two_processes_writes_what_the_command_writes(sectex, batch, cli_batch, tmp_path):
    from distributed import Client, LocalCluster

    import sectex.dask

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        records = sectex.dask.convert_many(batch, tmp_path, client=client)
    check_records(records, batch, tmp_path)
    assert tree(tmp_path) == tree(cli_batch)


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_local_schedulers_write_what_the_command_writes(sectex, batch, cli_batch, tmp_path, scheduler):
    import dask

    import sectex.dask

    with dask.config.set(num_workers=2):
        records = sectex.dask.convert_many(batch, tmp_path, scheduler=scheduler, per_task=2)
    check_records(records, batch, tmp_path)
    assert tree(tmp_path) == tree(cli_batch)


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
