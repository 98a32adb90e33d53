#!/usr/bin/python3
"""Opens the HTML that sectex writes for sample documents in headless
Chromium and checks what a reader would see: the page loads without errors,
each section's headings are there with their levels, every internal link
(note references and back-links included) finds its target, links use safe
schemes only, and every image loads at the size the page gives it. A
screenshot of each sample's first section is kept in the screenshot folder.

The samples come from the test corpus, and from the larger corpus that
SECTEX_CORPUS names when it is set.

Usage: chromium_html_test.py SECTEX TEST_CORPUS WORK_DIR SCREENSHOT_DIR
Needs chromium (installed by scripts/setup.sh --test)."""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Headings of several levels, links and bookmarks, embedded and linked
# images, lists, tables, footnotes and endnotes, text boxes, Cyrillic and Han.
SAMPLES = [
    "poi__heading123", "python-docx__par-hlink-frags", "poi__bookmarks", "poi__WithGIF",
    "python-docx__having-images", "mammoth.js__external-picture", "poi__ComplexNumberedLists",
    "poi__60329", "mammoth.js__footnotes", "mammoth.js__endnotes", "poi__table_footnotes",
    "poi__52449", "poi__stress009",
]
# From the larger corpus, when it is there.
EXTRA_SAMPLES = [
    "pandoc__headers", "pandoc__links", "pandoc__image", "pandoc__inline_images", "pandoc__lists",
    "pandoc__tables", "pandoc__link_in_notes",
]

# Runs after the page has loaded; its report replaces the page's body.
PROBE = """
<script>
window.sectexErrors = [];
window.addEventListener("error", e => window.sectexErrors.push(String(e.message || e.target.src)), true);
window.addEventListener("load", () => {
  const text = e => e.textContent.replace(/\\s+/g, " ").trim();
  const report = {
    errors: window.sectexErrors,
    headings: [...document.querySelectorAll("h1,h2,h3,h4,h5,h6")].map(h => [Number(h.tagName[1]), text(h)]),
    missingTargets: [...document.querySelectorAll("a[href^='#']")]
        .map(a => a.getAttribute("href").slice(1)).filter(id => !document.getElementById(id)),
    protocols: [...new Set([...document.querySelectorAll("a[href]")].map(a => a.protocol))],
    images: [...document.images].map(i => ({src: i.getAttribute("src"), loaded: i.complete && i.naturalWidth > 0,
                                           width: i.width, wanted: Number(i.getAttribute("width") || i.width)})),
  };
  const pre = document.createElement("pre");
  pre.id = "sectex-probe";
  pre.textContent = JSON.stringify(report);
  document.body.replaceChildren(pre);
});
</script>
"""


def chromium_command(browser, profile, *arguments):
    command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to sandbox itself as root
    return command + list(arguments)


def run_chromium(browser, *arguments):
    profile = tempfile.mkdtemp(prefix="sectex-chromium-")
    try:
        return subprocess.run(chromium_command(browser, profile, *arguments), capture_output=True, text=True,
                              timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def probe(browser, page):
    probe_page = page + ".probe.html"
    with open(page, encoding="utf-8") as source, open(probe_page, "w", encoding="utf-8") as target:
        target.write(source.read() + PROBE)
    result = run_chromium(browser, "--virtual-time-budget=10000", "--dump-dom", "file://" + probe_page)
    os.remove(probe_page)
    found = re.search(r'<pre id="sectex-probe">(.*?)</pre>', result.stdout, re.S)
    if not found:
        return None, result.stderr
    return json.loads(html.unescape(found.group(1))), result.stderr


def normalized(text):
    return " ".join(text.split())


def check_section(browser, folder, section, problems):
    page = os.path.join(folder, section["file"])
    report, log = probe(browser, page)
    where = page
    if report is None:
        problems.append("%s: the page did not load: %s" % (where, log[-500:]))
        return
    for error in report["errors"]:
        problems.append("%s: error while loading: %s" % (where, error))
    for line in log.splitlines():
        if "CONSOLE" in line and "ERROR" in line:
            problems.append("%s: console: %s" % (where, line))
    wanted = []
    if section["level"] > 0 and section["title"]:
        wanted.append((section["level"], section["title"]))
    wanted += [(sub["level"], sub["title"]) for sub in section.get("subsections", []) if sub["title"]]
    headings = [(level, normalized(title)) for level, title in report["headings"]]
    for level, title in wanted:
        if not any(found == min(level, 6) and text.startswith(normalized(title)) for found, text in headings):
            problems.append("%s: no h%d heading %r among %r" % (where, min(level, 6), title, headings))
    for target in report["missingTargets"]:
        problems.append("%s: an internal link to #%s finds no target" % (where, target))
    for protocol in report["protocols"]:
        if protocol not in ("http:", "https:", "mailto:", "file:"):
            problems.append("%s: a link with the scheme %s" % (where, protocol))
    for image in report["images"]:
        if not image["loaded"]:
            problems.append("%s: the image %s did not load" % (where, image["src"]))
        elif image["width"] != image["wanted"]:
            problems.append("%s: the image %s is %d px wide, not %d" % (where, image["src"], image["width"],
                                                                         image["wanted"]))


def main():
    sectex, test_corpus, work, screenshots = sys.argv[1:5]
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("chromium is not installed: install it with scripts/setup.sh --test")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.makedirs(screenshots, exist_ok=True)
    documents = [os.path.join(test_corpus, "docx", name + ".docx") for name in SAMPLES]
    extra = os.environ.get("SECTEX_CORPUS")
    if extra:
        documents += [os.path.join(extra, "docx", name + ".docx") for name in EXTRA_SAMPLES]
    else:
        print("SECTEX_CORPUS is not set: samples of the test corpus only")
    passed = failed = 0
    for document in documents:
        name = os.path.basename(document)[: -len(".docx")]
        folder = os.path.join(work, name)
        converted = subprocess.run([sectex, "convert", "-t", "html", document, "-o", folder], capture_output=True,
                                   text=True)
        problems = []
        if converted.returncode != 0:
            problems.append("%s: sectex failed: %s" % (name, converted.stderr.strip()))
        else:
            with open(os.path.join(folder, "sections.json"), encoding="utf-8") as f:
                sections = json.load(f)["sections"]
            for section in sections:
                check_section(browser, folder, section, problems)
            if sections:
                shot = os.path.join(screenshots, name + ".png")
                run_chromium(browser, "--screenshot=" + shot, "--window-size=1024,1400",
                             "file://" + os.path.join(folder, sections[0]["file"]))
        for problem in problems:
            print(problem)
        if problems:
            failed += 1
        else:
            passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
