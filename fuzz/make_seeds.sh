#!/usr/bin/env bash
# Writes the seed corpus of fuzz_archive into the folder given: small real archives of Info-ZIP
# zip, 7-Zip (7zz) and Python's zipfile covering the features the engine reads (methods,
# traditional and AES encryption, comments, ZIP64, data descriptors, split sets, links, hostile
# names) and the crafted hostile archives of the tests. Every seed fits the fuzzer's -max_len
# of 80 KiB.
set -euo pipefail
out=${1:?usage: make_seeds.sh OUTPUT_FOLDER}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A small tree: text, a repetitive file, random bytes, an empty file, an empty folder.
src=$work/src
mkdir -p "$src/docs/deep" "$src/empty"
printf 'hello world\n' >"$src/a.txt"
for i in $(seq 1 200); do echo "line $i of a repetitive file"; done >"$src/docs/notes.txt"
head -c 3000 /dev/urandom >"$src/docs/deep/random.bin"
: >"$src/zero.dat"
ln -s a.txt "$src/link-to-a"

cd "$src"
zip -q -r "$out/zip-plain.zip" . -x link-to-a
zip -q -r -0 "$out/zip-stored.zip" a.txt docs
zip -q -r -P secret "$out/zip-encrypted.zip" a.txt docs
echo "an archive comment" | zip -q -z -r "$out/zip-comment.zip" a.txt
zip -q -y "$out/zip-symlink.zip" link-to-a a.txt
zip -q -r -D "$out/zip-no-folders.zip" docs
head -c 90000 /dev/urandom >"$work/big.bin"
(cd "$work" && zip -q -s 64k "$out/zip-split.zip" big.bin)
for part in "$out"/zip-split.z*; do
    [ "$part" = "$out/zip-split.zip" ] || mv "$part" "$out/zip-split-part-${part##*.}.zip"
done
printf 'streamed\n' | zip -q >"$out/zip-streamed.zip"

7zz a -bso0 -bsp0 -tzip "$out/7zz-deflate.zip" a.txt docs >/dev/null
7zz a -bso0 -bsp0 -tzip -mm=Deflate64 "$out/7zz-deflate64.zip" docs >/dev/null
7zz a -bso0 -bsp0 -tzip -mm=BZip2 "$out/7zz-bzip2.zip" docs >/dev/null
7zz a -bso0 -bsp0 -tzip -mm=LZMA "$out/7zz-lzma.zip" docs >/dev/null
7zz a -bso0 -bsp0 -tzip -mm=PPMd "$out/7zz-ppmd.zip" docs/notes.txt >/dev/null
7zz a -bso0 -bsp0 -tzip -mx=0 "$out/7zz-stored.zip" a.txt >/dev/null
7zz a -bso0 -bsp0 -tzip -psecret -mem=AES256 "$out/7zz-aes256.zip" a.txt docs >/dev/null
7zz a -bso0 -bsp0 -tzip -psecret -mem=ZipCrypto "$out/7zz-zipcrypto.zip" a.txt >/dev/null

python3 - "$out" <<'EOF'
import io, sys, zipfile
out = sys.argv[1]
text = b"".join(b"python line %d\n" % i for i in range(300))

def write(name, **kw):
    return zipfile.ZipFile(f"{out}/{name}", "w", **kw)

with write("py-zip64.zip", compression=zipfile.ZIP_DEFLATED) as z:
    with z.open("forced64.txt", "w", force_zip64=True) as f:
        f.write(text)
    z.writestr("small.txt", b"x")
with write("py-methods.zip") as z:
    z.writestr("stored.txt", text, zipfile.ZIP_STORED)
    z.writestr("deflated.txt", text, zipfile.ZIP_DEFLATED)
    z.writestr("bzip2.txt", text, zipfile.ZIP_BZIP2)
    z.writestr("lzma.txt", text, zipfile.ZIP_LZMA)
with write("py-comments.zip", compression=zipfile.ZIP_DEFLATED) as z:
    z.comment = b"archive comment"
    info = zipfile.ZipInfo("commented.txt", (2020, 2, 29, 23, 59, 58))
    info.comment = b"entry comment"
    z.writestr(info, text)
with write("py-unicode.zip") as z:
    z.writestr("caf\u00e9/\u65e5\u672c.txt", b"utf-8 flagged name")
    z.writestr("plain.txt", b"ascii")
with write("py-hostile-names.zip") as z:
    for name in ["../escape.txt", "/absolute.txt", "C:\\drive.txt", "a/../../up.txt",
                 "CON", "nul.txt", "dir\\..\\..\\back.txt", "ok.txt"]:
        z.writestr(zipfile.ZipInfo(name), b"x")
with write("py-symlink-then-file.zip") as z:
    link = zipfile.ZipInfo("sub")
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    z.writestr(link, b"/tmp")
    z.writestr("sub/inside.txt", b"must not follow the link")
with write("py-folders.zip") as z:
    z.writestr(zipfile.ZipInfo("folder/"), b"")
    z.writestr(zipfile.ZipInfo("folder/sub/"), b"")
    z.writestr("folder/sub/file.txt", b"in a folder")
with write("py-empty.zip"):
    pass
# Data descriptors: a stream that cannot seek makes zipfile write them.
class Unseekable(io.RawIOBase):
    def __init__(self): self.buf = bytearray()
    def writable(self): return True
    def write(self, b): self.buf += b; return len(b)
stream = Unseekable()
with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("described.txt", "w") as f:
        f.write(text)
open(f"{out}/py-data-descriptor.zip", "wb").write(stream.buf)
# Many entries, for the central directory paths.
with write("py-many.zip") as z:
    for i in range(600):
        z.writestr(f"d{i % 7}/e{i}.txt", b"%d" % i)
EOF

# Damaged variants of a good archive: truncated, no central directory, flipped data.
good=$out/zip-plain.zip
size=$(stat -c %s "$good")
head -c $((size / 2)) "$good" >"$out/damaged-truncated.zip"
head -c $((size - 22)) "$good" >"$out/damaged-no-end-record.zip"
python3 - "$good" "$out/damaged-flipped.zip" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(60, min(len(data), 400), 37):
    data[i] ^= 0x5A
open(sys.argv[2], "wb").write(data)
EOF
# The crafted hostile archives of the engine tests (those that fit the fuzzer's input size).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python3 "$here/../tests/fixtures/zip_engine/make_hostile.py" "$work/hostile"
for f in "$work"/hostile/*.zip; do
    [ "$(stat -c %s "$f")" -le 81920 ] && cp "$f" "$out/hostile-$(basename "$f")"
done
ls "$out" | wc -l | xargs echo "seeds written:"
