"""Progress reports and cancellation from Python."""

import threading

import pytest

DOCUMENT = "poi__stress008.docx"


def test_progress_rises_to_one(sectex, corpus, tmp_path):
    seen = []
    sectex.convert_to_folder(corpus / DOCUMENT, tmp_path / "out", progress=seen.append)
    assert seen and seen == sorted(seen)
    assert 0 < seen[0] and seen[-1] == pytest.approx(1.0)
    with sectex.convert(corpus / DOCUMENT, progress=seen.append) as document:
        seen.clear()
        document.render(1)
        assert seen == sorted(seen) and seen[-1] == pytest.approx(1.0)


def test_a_false_answer_cancels_and_leaves_nothing(sectex, corpus, tmp_path):
    with pytest.raises(sectex.CancelledError):
        sectex.convert_to_folder(corpus / DOCUMENT, tmp_path / "out", progress=lambda fraction: fraction < 0.5)
    assert not (tmp_path / "out").exists()


def test_a_cancelled_render_can_be_done_again(sectex, corpus):
    answers = iter([False])
    with sectex.convert(corpus / DOCUMENT, progress=lambda fraction: next(answers, True)) as document:
        with pytest.raises(sectex.CancelledError):
            document.render(1)
        again = document.render(1)
    with sectex.convert(corpus / DOCUMENT) as fresh:
        assert again == fresh.render(1)


def test_an_exception_in_the_callback_cancels_and_is_raised(sectex, corpus, tmp_path):
    def fail(fraction):
        raise ZeroDivisionError("from the callback")

    with pytest.raises(ZeroDivisionError, match="from the callback"):
        sectex.convert_to_folder(corpus / DOCUMENT, tmp_path / "out", progress=fail)
    assert not (tmp_path / "out").exists()
    with sectex.convert(corpus / DOCUMENT, progress=fail) as document:
        with pytest.raises(ZeroDivisionError):
            document.render(1)


def test_a_set_token_cancels_until_cleared(sectex, corpus, tmp_path):
    token = sectex.CancelToken()
    token.set()
    with pytest.raises(sectex.CancelledError):
        sectex.convert_to_folder(corpus / DOCUMENT, tmp_path / "out", cancel=token)
    # The first pass is part of the conversion: a set token stops it too.
    with pytest.raises(sectex.CancelledError):
        sectex.convert(corpus / DOCUMENT, cancel=token)
    token.clear()
    with sectex.convert(corpus / DOCUMENT, cancel=token) as document:
        token.set()
        with pytest.raises(sectex.CancelledError):
            document.render(1)
        token.clear()
        assert document.render(1)
    sectex.convert_to_folder(corpus / DOCUMENT, tmp_path / "out", cancel=token)
    assert (tmp_path / "out" / "sections.json").is_file()


@pytest.mark.parametrize("where", ["write", "render"])
def test_a_token_set_from_another_thread_cancels(sectex, corpus, tmp_path, where):
    token = sectex.CancelToken()
    started, released = threading.Event(), threading.Event()

    def progress(fraction):
        # The first report waits until the other thread has set the token.
        if not started.is_set():
            started.set()
            released.wait(30)

    outcome = {}

    def work():
        try:
            if where == "write":
                sectex.convert_to_folder(corpus / DOCUMENT, tmp_path / "out", progress=progress, cancel=token)
            else:
                with sectex.convert(corpus / DOCUMENT, progress=progress, cancel=token) as document:
                    document.render(1)
            outcome["result"] = "finished"
        except sectex.CancelledError:
            outcome["result"] = "cancelled"

    worker = threading.Thread(target=work)
    worker.start()
    assert started.wait(30)
    token.set()
    released.set()
    worker.join(60)
    assert outcome == {"result": "cancelled"}
    assert not (tmp_path / "out").exists()


def test_a_callback_that_uses_its_own_document_is_refused(sectex, corpus):
    holder = {}

    def progress(fraction):
        holder["document"].render(1)

    with sectex.convert(corpus / DOCUMENT, progress=progress) as document:
        holder["document"] = document
        with pytest.raises(ValueError, match="progress callback"):
            document.render(1)


INTERRUPTED = r"""
import sys
import sectex

document, root = sys.argv[1], sys.argv[2]
try:
    for i in range(10000):
        sectex.convert_to_folder(document, f"{root}/{i}")
        print(i, flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_ctrl_c_cancels_and_leaves_only_whole_folders(sectex, corpus, tmp_path):
    import os
    import signal
    import subprocess
    import sys

    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED, str(corpus / "poi__stress008.docx"), str(tmp_path)],
                             stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "0"
        child.send_signal(signal.SIGINT)
        rest = child.stdout.read().split()
        assert child.wait(60) == 0
    finally:
        child.kill()
    assert rest[-1] == "interrupted"
    for folder in os.listdir(tmp_path):
        assert (tmp_path / folder / "sections.json").is_file(), f"{folder} is half-written"
