#!/usr/bin/python3
"""Reads converted documents as a person would, in headless Chromium: opens
index.html, clicks its first entry, then the "next" link of the navigation
bar (a[rel=next]) through every section and the "previous" link (a[rel=prev])
all the way back, and finds no dead link: every link to the index, a section
file or an #id reaches an element that the browser loaded. Every page names
the same language.

The clicks happen in Chromium, in an iframe of a walker page that the test
writes into the output folder (file pages may read each other with
--allow-file-access-from-files); the walker's record is read from the DOM
that --dump-dom prints, one browser start per folder.

Usage: browser_navigation_test.py SECTEX DOCX_FOLDER
The corpus that SECTEX_CORPUS names adds a few larger documents."""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from urllib.parse import unquote

# Many sections, table-of-contents fields, bookmarks and cross-references,
# footnotes; also split at level 3 for sub-section files.
SAMPLES = ["poi__stress008", "poi__WordWithAttachments", "poi__52449", "poi__bookmarks", "poi__heading123",
           "mammoth.js__footnotes"]
EXTRA_SAMPLES = ["poi__stress004", "pandoc__headers", "pandoc__links"]
SPLITS = (["--split-level", "1"], ["--split-level", "3"])
OURS = re.compile(r"^(#|section-\d+\.html|index\.html)")

WALKER = """<!DOCTYPE html><html><body><iframe id="frame"></iframe><pre id="walk"></pre>
<script>
const frame = document.getElementById("frame");
const walk = {pages: {}, forward: [], backward: [], errors: []};
const limit = 100000;
const here = () => decodeURIComponent(frame.contentWindow.location.pathname.split("/").pop());
const loaded = () => new Promise(resolve => { frame.onload = resolve; });
function record() {
  const page = frame.contentDocument, name = here();
  walk.pages[name] = {ids: [...page.querySelectorAll("[id]")].map(e => e.id),
                      hrefs: [...page.querySelectorAll("a[href]")].map(a => a.getAttribute("href")),
                      lang: page.documentElement.getAttribute("lang")};
  return name;
}
async function click(link) {
  const done = loaded();
  link.click();
  await done;
  return record();
}
const find = selector => frame.contentDocument.querySelector(selector);
(async () => {
  try {
    const done = loaded();
    frame.src = "index.html";
    await done;
    record();
    let link = find("ol.toc a[href]");
    if (link) walk.forward.push(await click(link));
    while ((link = find("a[rel=next]")) && walk.forward.length < limit)
      walk.forward.push(await click(link));
    if (link) walk.errors.push("next never ends");
    walk.backward.push(here());
    while ((link = find("a[rel=prev]")) && walk.backward.length < limit)
      walk.backward.push(await click(link));
  } catch (error) {
    walk.errors.push(String(error));
  }
  document.getElementById("walk").textContent = JSON.stringify(walk);
  frame.remove();
})();
</script></body></html>
"""


def chromium_command(browser, profile, *arguments):
    command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to sandbox itself as root
    return command + list(arguments)


def walk_folder(browser, folder):
    """The walker's record of the folder, or None and Chromium's log."""
    walker = folder / "_walk.html"
    walker.write_text(WALKER, "utf-8")
    profile = tempfile.mkdtemp(prefix="sectex-chromium-")
    try:
        result = subprocess.run(
            chromium_command(browser, profile, "--allow-file-access-from-files",
                             "--virtual-time-budget=60000", "--dump-dom", walker.as_uri()),
            capture_output=True, text=True, timeout=300)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
        walker.unlink()
    found = re.search(r'<pre id="walk">(.*?)</pre>', result.stdout, re.S)
    if not found:
        return None, result.stderr[-800:]
    return json.loads(html.unescape(found.group(1))), ""


def problems_of(folder, walk):
    problems = list(walk["errors"])
    pages = walk["pages"]
    sections = sorted(path.name for path in folder.glob("section-*.html"))
    if walk["forward"] != sections:
        problems.append(f"next went {walk['forward'][:8]}..., the files are {sections[:8]}...")
    if walk["backward"] != sections[::-1]:
        problems.append(f"previous went {walk['backward'][:8]}..., the files are {sections[::-1][:8]}...")
    for name, page in sorted(pages.items()):
        for href in page["hrefs"]:
            if not OURS.match(href):
                continue
            file, _, fragment = href.partition("#")
            fragment = unquote(fragment)  # the browser decodes it before it looks for the id
            target = pages.get(file or name)
            if target is None:
                problems.append(f"{name}: {href}: the browser never reached {file}")
            elif fragment and fragment not in target["ids"]:
                problems.append(f"{name}: {href}: no element #{fragment} in {file or name}")
    languages = {page["lang"] for page in pages.values()}
    if len(languages) > 1:
        problems.append(f"the pages name different languages: {sorted(map(str, languages))}")
    return problems


def main():
    sectex, corpus = sys.argv[1], Path(sys.argv[2])
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("FAIL: chromium is not installed: install it with scripts/setup.sh --test")
        return 1
    documents = [corpus / (name + ".docx") for name in SAMPLES]
    if os.environ.get("SECTEX_CORPUS"):
        extra = Path(os.environ["SECTEX_CORPUS"]) / "docx"
        documents += [path for path in (extra / (name + ".docx") for name in EXTRA_SAMPLES) if path.exists()]
    else:
        print("SKIPPED the larger documents: SECTEX_CORPUS is not set")
    failures = pages = 0
    for document in documents:
        for split in SPLITS:
            with tempfile.TemporaryDirectory() as work:
                folder = Path(work) / "out"
                converted = subprocess.run([sectex, "convert", str(document), "-o", str(folder), *split],
                                           capture_output=True, text=True, timeout=300)
                if converted.returncode != 0:
                    problems = [f"sectex failed: {converted.stderr.strip()}"]
                else:
                    walk, log = walk_folder(browser, folder)
                    if walk is None:
                        problems = [f"the walker reported nothing: {log}"]
                    else:
                        problems = problems_of(folder, walk)
                        pages += len(walk["pages"])
            if problems:
                failures += 1
                print(f"FAIL {document.name} {' '.join(split)}:\n  " + "\n  ".join(problems[:10]))
    print(f"{len(documents) * len(SPLITS) - failures} of {len(documents) * len(SPLITS)} folders read through "
          f"without a dead link ({pages} pages)")
    return 1 if failures or not documents else 0


if __name__ == "__main__":
    sys.exit(main())
