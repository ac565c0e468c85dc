"""The Windows resources compile with Debian's MinGW-w64 resource compiler, and the compiled file,
read back here without the compiler's help, holds the icon group, version and manifest Windows reads.
"""

import os
import struct
import subprocess
import xml.etree.ElementTree as ET

import pytest

from conftest import ROOT

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP = 32512
ICON_SIZES = [32, 16, 24, 48, 64, 256]
VS_FFI_SIGNATURE = 0xFEEF04BD
VOS_NT_WINDOWS32 = 0x00040004
VFT_APP = 0x1
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}
ASM = "{urn:schemas-microsoft-com:asm.v1}"


def align4(offset):
    return (offset + 3) & ~3


def read_id(data, offset):
    """A type or name in a resource header: 0xFFFF and an ordinal, or a NUL-terminated UTF-16 name."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def read_res(data):
    """{(type, name): (language, bytes)} from a 32-bit .res file."""
    resources = {}
    offset = 0
    while offset < len(data):
        data_size, header_size = struct.unpack_from("<II", data, offset)
        kind, at = read_id(data, offset + 8)
        name, at = read_id(data, at)
        at = align4(at)
        _data_version, _memory_flags, language = struct.unpack_from("<IHH", data, at)
        body = data[offset + header_size: offset + header_size + data_size]
        if (kind, name) != (0, 0):  # the empty entry that marks a 32-bit .res file
            assert (kind, name) not in resources, f"resource {kind}/{name} twice"
            resources[(kind, name)] = (language, body)
        offset = align4(offset + header_size + data_size)
    return resources


def read_version_block(data, offset=0):
    """One VS_VERSIONINFO-style node: (key, value, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    at = offset + 6
    key_end = at
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[at:key_end].decode("utf-16-le")
    at = align4(key_end + 2)
    # Text values count UTF-16 units, binary values count bytes.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[at:at + value_bytes]
    if value_type == 1:
        value = value.decode("utf-16-le").rstrip("\0")
    at = align4(at + value_bytes)
    children = []
    while at < end:
        child = read_version_block(data, at)
        children.append(child[:3])
        at = align4(child[3])
    return key, value, children, end


@pytest.fixture(scope="module")
def resources(package_build, tmp_path_factory):
    out = tmp_path_factory.mktemp("windows") / "tidewell.res"
    # Debian's cross resource compiler would run the MinGW C compiler as its preprocessor; the
    # system's cpp does the same job for a script that includes no Windows header.
    subprocess.run(["x86_64-w64-mingw32-windres", "--preprocessor=cpp", "--preprocessor-arg=-xc",
                    "--preprocessor-arg=-DRC_INVOKED",
                    "-I", os.path.join(package_build["build_dir"], "generated"),
                    "-i", os.path.join(ROOT, "windows", "tidewell.rc"), "-O", "res", "-o", str(out)],
                   check=True, cwd=out.parent)
    return read_res(out.read_bytes())


def test_only_the_icon_group_its_images_the_version_and_the_manifest(resources):
    expected = {(RT_GROUP_ICON, ICON_GROUP), (RT_VERSION, 1), (RT_MANIFEST, 1)}
    expected |= {(RT_ICON, n) for n in range(1, len(ICON_SIZES) + 1)}
    assert set(resources) == expected


def test_icon_group_holds_32_bit_png_images_of_each_size_in_order(resources):
    _, group = resources[(RT_GROUP_ICON, ICON_GROUP)]
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    assert (reserved, kind, count) == (0, 1, len(ICON_SIZES))
    sizes = []
    for index in range(count):
        width, height, _colors, _, planes, bit_count, size, image_id = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * index)
        _, image = resources[(RT_ICON, image_id)]
        assert size == len(image)
        assert image[:8] == b"\x89PNG\r\n\x1a\n", f"image {image_id} is not a PNG"
        png_width, png_height, depth, colour = struct.unpack_from(">IIBB", image, 16)
        # A 32-bit image: 8 bits for each of red, green, blue and alpha.
        assert (depth, colour, planes, bit_count) == (8, 6, 1, 32), image_id
        # The group stores 256 as 0.
        assert (width or 256, height or 256) == (png_width, png_height)
        assert png_width == png_height
        sizes.append(png_width)
    assert sizes == ICON_SIZES


def test_version_resource_fields_and_strings(resources, package_build):
    version = package_build["version"]
    major, minor, patch = (int(p) for p in version.split("."))
    _, data = resources[(RT_VERSION, 1)]
    key, fixed, children, _ = read_version_block(data)
    assert key == "VS_VERSION_INFO"

    fields = struct.unpack("<13I", fixed)
    named = dict(zip(["signature", "struct_version", "file_ms", "file_ls", "product_ms", "product_ls",
                      "flags_mask", "flags", "os", "type", "subtype", "date_ms", "date_ls"], fields))
    assert named["signature"] == VS_FFI_SIGNATURE
    four_part = ((major << 16) | minor, patch << 16)  # version.0
    assert (named["file_ms"], named["file_ls"]) == four_part
    assert (named["product_ms"], named["product_ls"]) == four_part
    assert (named["flags"], named["os"], named["type"], named["subtype"]) == (0, VOS_NT_WINDOWS32, VFT_APP, 0)
    assert (named["date_ms"], named["date_ls"]) == (0, 0)

    blocks = {child_key: grandchildren for child_key, _, grandchildren in children}
    assert set(blocks) == {"StringFileInfo", "VarFileInfo"}
    [(table_key, _, strings)] = blocks["StringFileInfo"]
    assert table_key == "000004b0"
    assert {name: value for name, value, _ in strings} == {
        "CompanyName": "Tidewell",
        "FileDescription": "Tidewell",
        "FileVersion": version,
        "ProductName": "Tidewell",
        "ProductVersion": version,
    }
    assert [(k, v) for k, v, _ in blocks["VarFileInfo"]] == [("Translation", struct.pack("<HH", 0x0000, 0x04B0))]


def test_manifest_asks_for_common_controls_6_per_monitor_dpi_awareness_and_long_paths_only(resources):
    _, data = resources[(RT_MANIFEST, 1)]
    assembly = ET.fromstring(data)
    assert assembly.tag == f"{ASM}assembly"
    identities = assembly.findall(f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")
    assert [identity.attrib for identity in identities] == [COMMON_CONTROLS]
    # The dependency and the window settings: no trustInfo (execution level).
    asm3 = "{urn:schemas-microsoft-com:asm.v3}"
    assert [child.tag for child in assembly] == [f"{ASM}dependency", f"{asm3}application"]
    settings = assembly.find(f"{asm3}application/{asm3}windowsSettings")
    values = {child.tag: child.text for child in settings}
    assert values == {
        "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware": "true/pm",
        "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness": "PerMonitorV2",
        "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}longPathAware": "true",
    }
    assert "requestedExecutionLevel" not in data.decode("utf-8")
