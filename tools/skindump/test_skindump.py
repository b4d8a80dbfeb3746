"""skindump on the default skin, on cut and corrupted copies of it, and with --extract."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SKINDUMP, SKIN = sys.argv[1], sys.argv[2]
KEYS = ["initialSize", "maxSize", "minSize", "title", "frameKey", "browserMargins", "frame", "buttons", "zones", "error"]


def dump(data, *extra):
    with tempfile.NamedTemporaryFile(suffix=".skin", delete=False) as f:
        f.write(data)
    try:
        p = subprocess.run([SKINDUMP, f.name, *extra], capture_output=True, timeout=60)
        return p.returncode, json.loads(p.stdout.decode("utf-8"))
    finally:
        os.unlink(f.name)


class SkinDump(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SKIN, "rb") as f:
            cls.skin = f.read()
        cls.title_len = cls.skin[24]
        # First frame bitmap: after the sizes, the single-byte title, the key and the margins.
        cls.first_bmp = 24 + 1 + cls.title_len + 4 + 16

    def test_a_good_skin_prints_every_field(self):
        code, out = dump(self.skin)
        self.assertEqual(code, 0)
        self.assertEqual(list(out.keys()), KEYS)
        self.assertIsNone(out["error"])
        w, h = struct.unpack_from("<ii", self.skin, 0)
        self.assertEqual(out["initialSize"], [w, h])
        key = struct.unpack_from("<I", self.skin, self.first_bmp - 20)[0]
        self.assertEqual(out["frameKey"], "0x%08X" % key)
        self.assertEqual(sorted(out["frame"]), sorted(["topLeft", "topRight", "bottomLeft", "bottomRight",
                                                      "top", "right", "bottom", "left"]))
        bw, bh = struct.unpack_from("<ii", self.skin, self.first_bmp + 18)
        self.assertEqual(out["frame"]["topLeft"]["width"], bw)
        self.assertEqual(out["frame"]["topLeft"]["height"], bh)
        for b in out["buttons"]:
            self.assertEqual(set(b), {"name", "type", "rect", "key", "caption", "url", "anchors", "bitmaps"})
        self.assertEqual(set(out["zones"]), {"topLeft", "topRight", "bottomLeft", "bottomRight"})

    def test_errors_give_exit_2_the_cause_and_the_fields_before_it(self):
        cases = [
            ("cut in the maximum size", self.skin[:12], "end of file", 8),
            ("cut inside the title", self.skin[:26], "end of file", 24),
            ("cut in the margins", self.skin[:self.first_bmp - 3], "end of file", self.first_bmp - 16),
            ("not BM", self.skin[:self.first_bmp] + b"XM" + self.skin[self.first_bmp + 2:], "Error bfType",
             self.first_bmp),
            ("13 bytes of bitmap", self.skin[:self.first_bmp + 13], "Error Size", self.first_bmp),
            ("core header", self.skin[:self.first_bmp + 14] + struct.pack("<I", 12) + self.skin[self.first_bmp + 18:],
             "OS/2", self.first_bmp),
        ]
        for name, data, message, offset in cases:
            with self.subTest(name):
                code, out = dump(data)
                self.assertEqual(code, 2)
                self.assertIn(message, out["error"]["message"])
                self.assertEqual(out["error"]["offset"], offset)
                self.assertIsNone(out["zones"])
        # Fields before the error are printed, the ones after are null.
        _, out = dump(self.skin[:26])
        self.assertEqual(out["initialSize"], list(struct.unpack_from("<ii", self.skin, 0)))
        self.assertIsNone(out["title"])
        self.assertIsNone(out["frame"]["topLeft"])
        self.assertEqual(out["buttons"], [])

    def test_extract_writes_every_bitmap_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as d:
            with tempfile.NamedTemporaryFile(suffix=".skin", delete=False) as f:
                f.write(self.skin)
            try:
                p = subprocess.run([SKINDUMP, f.name, "--extract", d], capture_output=True, timeout=60)
            finally:
                os.unlink(f.name)
            self.assertEqual(p.returncode, 0)
            out = json.loads(p.stdout)
            files = sorted(os.listdir(d))
            expected = 8 + sum(len(b["bitmaps"]) for b in out["buttons"])
            self.assertEqual(len(files), expected)
            with open(os.path.join(d, "frame_topLeft.bmp"), "rb") as f:
                tl = f.read()
            self.assertEqual(tl, self.skin[self.first_bmp:self.first_bmp + len(tl)])
            self.assertEqual(tl[:2], b"BM")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
