"""Documents convert on several threads at once, each job on its own."""

from concurrent.futures import ThreadPoolExecutor

from conftest import FIXTURES, tree


def rendered(sectex, path, kind):
    with sectex.convert(path, kind) as document:
        return [(s.title, document.render(s), document.notes(s)) for s in document.sections]


def test_threads_render_what_one_thread_renders(sectex, corpus):
    work = [(corpus / name, kind) for name in FIXTURES for kind in ("html", "text", "xml")]
    alone = [rendered(sectex, path, kind) for path, kind in work]
    with ThreadPoolExecutor(8) as pool:
        together = list(pool.map(lambda item: rendered(sectex, *item), work * 3))
    assert together == alone * 3


def test_threads_write_what_one_thread_writes(sectex, corpus, tmp_path):
    names = FIXTURES * 2
    for i, name in enumerate(names):
        sectex.convert_to_folder(corpus / name, tmp_path / "alone" / str(i))
    with ThreadPoolExecutor(8) as pool:
        list(pool.map(lambda i: sectex.convert_to_folder(corpus / names[i], tmp_path / "together" / str(i)),
                      range(len(names))))
    assert tree(tmp_path / "together") == tree(tmp_path / "alone")


def test_one_document_serves_threads_one_at_a_time(sectex, corpus):
    with sectex.convert(corpus / "poi__WordWithAttachments.docx") as document:
        expected = [document.render(s) + document.notes(s) for s in document.sections]
        numbers = [s.number for s in document.sections] * 20
        with ThreadPoolExecutor(4) as pool:
            results = list(pool.map(lambda n: document.render(n) + document.notes(n), numbers))
    assert results == [expected[n - 1] for n in numbers]
