#!/usr/bin/env python3
"""jsappgen: the sample JavaScript app packages, as a computer would upload them, from their sources.

    jsappgen.py FIXTURES_DIR OUT_DIR

Each folder of FIXTURES_DIR is one app (its name is the app id): its files go into OUT_DIR/ID.tar and
OUT_DIR/ID.tgz under the folder ID/, with appmeta/icons.txt (pictures drawn for tools/imagegen) turned into the
package's PNG icons. Beside them come the broken packages that an installer must survive, each a plain and a
gzip tar unless named otherwise (see BROKEN). Entries are sorted and carry no times or owners, so the same
sources give the same bytes on every run.
"""

import gzip
import io
import os
import sys
import tarfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "imagegen"))
sys.path.insert(0, os.path.join(HERE, "..", "assetlib"))
import imagegen  # noqa: E402
import pngwrite  # noqa: E402

MANIFEST_MAX = 512


def icon_png(picture):
    w, _ = picture.size()
    pixels = [(r, g, b, a) for (b, g, r, a) in picture.bgra()]
    rows = [bytes(v for p in pixels[y * w:(y + 1) * w] for v in p) for y in range(picture.size()[1])]
    return pngwrite.encode_rgba(w, len(rows), rows)


def read_app(folder):
    """The package's files as {relative path: bytes}."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            if relative == "appmeta/icons.txt":
                for picture in imagegen.parse(path):
                    files["%s/%s.png" % (picture.destination, picture.name)] = icon_png(picture)
            else:
                with open(path, "rb") as f:
                    files[relative] = f.read()
    return files


def manifest(app_id, api_version="27.15.0", padding=0):
    text = ('{"format_version": 1, "id": "%s", "name": "%s", "version": "1.0.0", "api_version": "%s", '
            '"description": "%s"}' % (app_id, app_id, api_version, " " * padding))
    return text.encode()


def sized_manifest(app_id, size):
    plain = manifest(app_id)
    return manifest(app_id, padding=size - len(plain))


class Package:
    """Tar entries in the order added; folders are added for every file's parents."""

    def __init__(self):
        self.entries = []
        self.folders = set()

    def folder(self, name):
        if name and name not in self.folders:
            self.folders.add(name)
            info = tarfile.TarInfo(name)
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            self.entries.append((info, None))

    def file(self, name, data, parents=True):
        if parents:
            parts = name.strip("/").split("/")[:-1]
            for i in range(1, len(parts) + 1):
                self.folder(("/" if name.startswith("/") else "") + "/".join(parts[:i]))
        info = tarfile.TarInfo(name)
        info.size = len(data) if isinstance(data, bytes) else data[1]
        info.mode = 0o644
        self.entries.append((info, data))

    def link(self, name, target):
        info = tarfile.TarInfo(name)
        info.type = tarfile.SYMTYPE
        info.linkname = target
        self.entries.append((info, None))

    def app(self, prefix, files):
        for relative in sorted(files):
            self.file(prefix + relative, files[relative])

    def write(self, out):
        with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as tar:
            for info, data in self.entries:
                if isinstance(data, tuple):
                    tar.addfile(info, data[0])
                else:
                    tar.addfile(info, io.BytesIO(data) if data is not None else None)


class Zeros(io.RawIOBase):
    def readinto(self, buffer):
        buffer[:] = bytes(len(buffer))
        return len(buffer)

    def readable(self):
        return True


def save(package, out_dir, name, plain=True):
    if plain:
        with open(os.path.join(out_dir, name + ".tar"), "wb") as f:
            package.write(f)
    with open(os.path.join(out_dir, name + ".tgz"), "wb") as raw:
        with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0, filename="") as f:
            package.write(f)


def broken(base, out_dir):
    """Packages an installer must refuse or tame. `base` is a working app's files."""
    def app(app_id, files=None, prefix=None, **manifest_args):
        files = dict(files or base)
        files["appmeta/manifest.json"] = manifest(app_id, **manifest_args)
        p = Package()
        p.app((app_id if prefix is None else prefix) + "/", files)
        return p

    # Entries that climb out of the destination, beside a working app.
    p = app("dotdot")
    p.file("../escaped-dotdot.txt", b"outside\n", parents=False)
    p.file("dotdot/../../escaped-dotdot-2.txt", b"outside\n", parents=False)
    save(p, out_dir, "dotdot")
    # Absolute names: the app itself and a file beside it, all of them named from the root.
    p = app("absolute", prefix="/absolute")
    p.file("/escaped-absolute.txt", b"outside\n", parents=False)
    save(p, out_dir, "absolute")
    # The entry module is a link to a file of the host.
    files = dict(base)
    del files["scripts/main.js"]
    p = app("symlink", files)
    p.link("symlink/scripts/main.js", "/etc/passwd")
    p.link("symlink/appmeta/up", "../../..")
    save(p, out_dir, "symlink")
    # Two apps in one package: the first the folder listing gives is staged.
    p = app("first")
    for info, data in app("second").entries:
        p.entries.append((info, data))
    save(p, out_dir, "two-apps")
    # The folder and the manifest name different apps.
    save(app("other-id", prefix="folder-name"), out_dir, "id-apart")
    # No entry module.
    files = dict(base)
    del files["scripts/main.js"]
    files["scripts/other.js"] = b"console.info('not the entry');\n"
    save(app("no-main", files), out_dir, "no-main")
    # The app's files without their folder.
    p = Package()
    files = dict(base)
    files["appmeta/manifest.json"] = manifest("flat")
    p.app("", files)
    save(p, out_dir, "flat")
    # Manifests at and just over their size limit.
    for name, size in (("manifest-512", MANIFEST_MAX), ("manifest-513", MANIFEST_MAX + 1)):
        files = dict(base)
        files["appmeta/manifest.json"] = sized_manifest(name, size)
        assert len(files["appmeta/manifest.json"]) == size
        p = Package()
        p.app(name + "/", files)
        save(p, out_dir, name)
    # Three 48 MiB blocks of zeros before a working app: a few hundred kilobytes that unpack to 144 MiB.
    p = app("bomb")
    block = 48 << 20
    for i in range(3):
        p.file("bomb/data/zeros-%d.bin" % i, (Zeros(), block))
    p.entries = p.entries[-3:] + p.entries[:-3]
    save(p, out_dir, "bomb", plain=False)
    # Ids that one FAT folder would hold: "demo", "Demo" and "demo." (the card drops the dot).
    save(app("demo"), out_dir, "demo")
    save(app("Demo"), out_dir, "Demo-upper")
    save(app("demo."), out_dir, "demo-dot")


def main():
    fixtures, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    # Packages of apps that are gone go with them.
    for name in os.listdir(out_dir):
        if name.endswith((".tar", ".tgz")):
            os.remove(os.path.join(out_dir, name))
    apps = sorted(n for n in os.listdir(fixtures) if os.path.isdir(os.path.join(fixtures, n)))
    for app_id in apps:
        files = read_app(os.path.join(fixtures, app_id))
        p = Package()
        p.app(app_id + "/", files)
        save(p, out_dir, app_id)
    broken(read_app(os.path.join(fixtures, "hello")), out_dir)


if __name__ == "__main__":
    main()
