#!/usr/bin/env python3
"""By-hand check of the help project: run  python3 resources/help/check_help.py

Checks that brannoway.qhp lists every page, that every contents entry, keyword and link of the
pages points at a page (and anchor) that exists, that every context topic number has exactly
one keyword "topic-N", that every page has a title and a heading, that the tags of each page
are balanced, and that qhelpgenerator builds the project and a collection without a warning.
"""
import os, re, subprocess, sys, tempfile
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

HERE = os.path.dirname(os.path.abspath(__file__))
TOPICS = set(range(1, 15)) | {89, 999} | set(range(56, 64)) | set(range(70, 89)) | set(range(994, 998))
VOID = {"meta", "link", "br", "hr", "img", "col", "input"}
OPTIONAL_END = {"p", "li", "td", "th", "tr", "dt", "dd"}
GENERATOR = ["/usr/lib/qt6/libexec/qhelpgenerator", "/usr/lib/qt6/bin/qhelpgenerator"]
errors = []

def err(msg):
    errors.append(msg)

class Page(HTMLParser):
    def __init__(self, name):
        super().__init__(convert_charrefs=True)
        self.name, self.stack, self.anchors, self.links = name, [], set(), []
        self.title = self.h1 = ""
        self.cur = None
        self.text = []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("name", "id"):
            if tag == "a" and key in a or key == "id" and key in a:
                self.anchors.add(a[key])
        if tag == "a" and "href" in a:
            self.links.append(a["href"])
        if tag in ("title", "h1"):
            self.cur = tag
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))
    def handle_endtag(self, tag):
        if tag in ("title", "h1"):
            self.cur = None
        while self.stack and self.stack[-1][0] != tag and self.stack[-1][0] in OPTIONAL_END:
            self.stack.pop()
        if not self.stack or self.stack[-1][0] != tag:
            err("%s: unbalanced </%s> at line %d" % (self.name, tag, self.getpos()[0]))
        else:
            self.stack.pop()
    def handle_data(self, data):
        if self.cur == "title":
            self.title += data
        elif self.cur == "h1":
            self.h1 += data
        if self.stack and self.stack[-1][0] not in ("title", "style", "head"):
            self.text.append(data)

def main():
    qhp = os.path.join(HERE, "brannoway.qhp")
    root = ET.parse(qhp).getroot()
    if root.get("version") != "1.0" or root.findtext("namespace") != "brannoway.help" \
            or root.findtext("virtualFolder") != "doc":
        err("qhp: version, namespace or virtual folder wrong")
    listed = [f.text for f in root.iter("file")]
    on_disk = sorted("html/" + f for f in os.listdir(os.path.join(HERE, "html")))
    for f in on_disk:
        if f not in listed:
            err("file not listed in <files>: " + f)
    for f in listed:
        if not os.path.exists(os.path.join(HERE, f)):
            err("listed file missing: " + f)
    pages = {}
    for f in listed:
        if not f.endswith(".html"):
            continue
        p = Page(f)
        with open(os.path.join(HERE, f), encoding="utf-8") as fh:
            src = fh.read()
        p.feed(src)
        p.close()
        rest = [t for t, _ in p.stack if t not in OPTIONAL_END]
        if rest:
            err("%s: unclosed tags %s" % (f, rest))
        if not p.title.strip() or not p.h1.strip():
            err("%s: no title or no h1" % f)
        words = len(" ".join(p.text).split())
        if words < 25:
            err("%s: only %d words" % (f, words))
        pages[f] = p
    def resolve(ref, base="html/x.html"):
        if re.match(r"^[a-z]+:", ref):
            return
        path, _, anchor = ref.partition("#")
        target = os.path.normpath(os.path.join(os.path.dirname(base), path)) if path else base
        if target not in pages:
            err("%s: link to missing page %s" % (base, ref))
        elif anchor and anchor not in pages[target].anchors:
            err("%s: link to missing anchor %s" % (base, ref))
    in_toc = set()
    for s in root.iter("section"):
        resolve(s.get("ref"), "brannoway.qhp")
        in_toc.add(s.get("ref").partition("#")[0])
    for f in pages:
        if f not in in_toc:
            err("page not in the contents: " + f)
        for href in pages[f].links:
            resolve(href, f)
    ids = {}
    for k in root.iter("keyword"):
        resolve(k.get("ref"), "brannoway.qhp")
        if k.get("id"):
            ids.setdefault(k.get("id"), []).append(k.get("ref"))
    for n in sorted(TOPICS):
        if len(ids.get("topic-%d" % n, [])) != 1:
            err("topic %d: %d keywords" % (n, len(ids.get("topic-%d" % n, []))))
    for i in ids:
        m = re.match(r"topic-(\d+)$", i)
        if not m or int(m.group(1)) not in TOPICS:
            err("unexpected keyword id " + i)
    gen = next((g for g in GENERATOR if os.path.exists(g)), None)
    if not gen:
        err("qhelpgenerator not found")
    else:
        with tempfile.TemporaryDirectory() as tmp:
            qch = os.path.join(tmp, "brannoway.qch")
            r = subprocess.run([gen, qhp, "-o", qch], capture_output=True, text=True)
            out = (r.stdout + r.stderr).replace("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", "")
            if r.returncode or re.search(r"warning|error", out, re.I):
                err("qhelpgenerator (project): rc %d\n%s" % (r.returncode, out))
            qhcp = os.path.join(tmp, "brannoway.qhcp")
            with open(qhcp, "w") as fh:
                fh.write('<?xml version="1.0" encoding="utf-8"?>\n<QHelpCollectionProject version="1.0">\n'
                         '  <docFiles><register><file>brannoway.qch</file></register></docFiles>\n'
                         '</QHelpCollectionProject>\n')
            r = subprocess.run([gen, qhcp, "-o", os.path.join(tmp, "brannoway.qhc")],
                               capture_output=True, text=True)
            out = (r.stdout + r.stderr).replace("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", "")
            if r.returncode or re.search(r"warning|error", out, re.I):
                err("qhelpgenerator (collection): rc %d\n%s" % (r.returncode, out))
    print("%d pages, %d keywords, %d topic ids" % (len(pages), len(list(root.iter("keyword"))), len(ids)))
    for e in errors:
        print("ERROR:", e)
    return 1 if errors else 0

sys.exit(main())
