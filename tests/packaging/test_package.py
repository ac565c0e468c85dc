"""The Debian package: its control fields and dependencies, its files, the desktop integration files
as the desktop and AppStream tools judge them, and lintian's verdict."""

import gzip
import os
import re
import struct
import subprocess
import xml.etree.ElementTree as ET

import pytest

# Every file the package installs under its prefix; anything else in it is a mistake.
ICONS = {
    "share/icons/hicolor/32x32/apps/app.tidewell.desktop.png": 32,
    "share/icons/hicolor/48x48/apps/app.tidewell.desktop.png": 48,
    "share/icons/hicolor/128x128/apps/app.tidewell.desktop.png": 128,
    "share/icons/hicolor/256x256/apps/app.tidewell.desktop.png": 256,
}
FILES = {
    "bin/tidewell",
    "share/applications/app.tidewell.desktop.desktop",
    "share/metainfo/app.tidewell.desktop.metainfo.xml",
    "share/icons/hicolor/scalable/apps/app.tidewell.desktop.svg",
    "share/man/man1/tidewell.1.gz",
    "share/doc/tidewell-desktop/copyright",
    "share/doc/tidewell-desktop/changelog.gz",
    *ICONS,
}


def control(deb, field):
    return subprocess.run(["dpkg-deb", "--field", deb, field], check=True, capture_output=True,
                          text=True).stdout.strip()


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        found |= {os.path.relpath(os.path.join(folder, n), root) for n in names}
    return found


@pytest.fixture(scope="module")
def user_prefix(package_build, tmp_path_factory):
    """The same build installed the plain way, into a prefix of the user's."""
    prefix = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", package_build["build_dir"], "--prefix", str(prefix)], check=True,
                   capture_output=True)
    return prefix


def test_control_fields(package_build):
    deb = package_build["deb"]
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip()
    assert os.path.basename(deb) == f"{package_build['package']}_{package_build['version']}_{arch}.deb"
    assert control(deb, "Package") == package_build["package"] == "tidewell-desktop"
    assert control(deb, "Version") == package_build["version"]
    assert control(deb, "Architecture") == arch
    # The synopsis is the description compiled into the program; an extended description follows.
    synopsis, *extended = control(deb, "Description").splitlines()
    assert synopsis == package_build["description"]
    assert extended and all(line.startswith(" ") for line in extended)
    assert re.fullmatch(r".+ <[^@\s>]+@[^@\s>]+>", control(deb, "Maintainer"))


def test_depends_on_the_package_of_every_library_the_program_links(package_build, deb_tree):
    depends = {alternative.split()[0] for alternative in re.split(r"[,|]", control(package_build["deb"], "Depends"))}
    assert "ca-certificates" in depends  # libcurl's trust store, not a linked library
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", subprocess.run(
        ["objdump", "-p", str(deb_tree / "usr/bin/tidewell")], check=True, capture_output=True, text=True).stdout,
        re.MULTILINE)
    multiarch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True, capture_output=True,
                               text=True).stdout.strip()
    lib_dirs = {f"/lib/{multiarch}", f"/usr/lib/{multiarch}"}
    assert "libwebkitgtk-6.0.so.4" in needed
    for soname in needed:
        owners = subprocess.run(["dpkg-query", "--search", f"*/{soname}"], capture_output=True, text=True).stdout
        packages = {line.split(":")[0] for line in owners.splitlines()
                    if os.path.dirname(line.split(": ", 1)[1]) in lib_dirs}
        assert len(packages) == 1, (soname, owners)
        assert packages <= depends, f"{soname} comes from {packages}, which the package does not depend on"


@pytest.mark.parametrize("how", ["deb", "cmake --install"])
def test_installs_exactly_its_files(how, package_build, deb_tree, user_prefix):
    root = deb_tree / package_build["prefix"].lstrip("/") if how == "deb" else user_prefix
    if how == "deb":
        assert {str(p.relative_to(deb_tree)) for p in deb_tree.iterdir()} == {package_build["prefix"].lstrip("/")}
    assert files_under(root) == FILES
    for path, size in ICONS.items():
        png = (root / path).read_bytes()
        assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack_from(">II", png, 16) == (size, size), path
    assert os.access(root / "bin/tidewell", os.X_OK)


def test_desktop_entry_and_metainfo_pass_their_validators(package_build, deb_tree):
    share = deb_tree / "usr/share"
    identifier = package_build["identifier"]
    entry = share / f"applications/{identifier}.desktop"
    metainfo = share / f"metainfo/{identifier}.metainfo.xml"
    for command in (["desktop-file-validate", str(entry)],
                    ["appstreamcli", "validate", "--no-net", "--pedantic", "--strict", str(metainfo)],
                    # The installed tree as a whole: the metainfo's launchable entry is there too.
                    ["appstreamcli", "validate-tree", "--no-net", "--pedantic", "--strict", str(deb_tree)]):
        result = subprocess.run(command, capture_output=True, text=True)
        assert result.returncode == 0, f"{command[0]}: {result.stdout}{result.stderr}"

    lines = entry.read_text().splitlines()
    for expected in ("Exec=tidewell %u", "MimeType=x-scheme-handler/tidewell;", f"Icon={identifier}",
                     f"StartupWMClass={identifier}"):
        assert expected in lines

    component = ET.parse(metainfo).getroot()
    assert component.findtext("id") == identifier
    assert component.findtext("name") == "Tidewell"
    assert component.findtext("summary")
    assert component.find("description/p") is not None
    launchable = component.find("launchable")
    assert (launchable.get("type"), launchable.text) == ("desktop-id", f"{identifier}.desktop")
    assert [m.text for m in component.findall("provides/mediatype")] == ["x-scheme-handler/tidewell"]
    assert component.find("releases/release").get("version") == package_build["version"]


def test_changelog_and_manual_page(package_build, deb_tree):
    doc = deb_tree / "usr/share/doc" / package_build["package"]
    changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode()
    newest = subprocess.run(["dpkg-parsechangelog", "-l-", "-SVersion"], input=changelog, check=True,
                            capture_output=True, text=True).stdout.strip()
    assert newest == package_build["version"]
    page = subprocess.run(["man", "--warnings", "-l", "-Tutf8", str(deb_tree / "usr/share/man/man1/tidewell.1.gz")],
                          capture_output=True, text=True, env={**os.environ, "MANWIDTH": "80"})
    assert page.returncode == 0 and not page.stderr, page.stderr
    assert "tidewell - desktop shell for the Tidewell calendar" in page.stdout.replace("\u2010", "-")


def test_lintian_finds_no_errors_or_warnings(package_build):
    result = subprocess.run(["lintian", "--fail-on", "none", "--tag-display-limit", "0", package_build["deb"]],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
    assert tags == []
