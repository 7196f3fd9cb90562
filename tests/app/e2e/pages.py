"""Test documents and page images for the end-to-end roads.

The document's pages are told apart by one large black block each, at a place of its own, so
that a page stays recognisable after the fax look (black and white, a header line on top) and
after any scaling the report applies. Pages are compared as small grey images made by
pdftoppm: each page of a report is matched with the source page it resembles most.
"""

import os
import subprocess

# A4 in points.
WIDTH, HEIGHT = 595, 842

# Block of each source page: x, y (from the bottom), width, height in points.
BLOCKS = [
    (60, 480, 200, 280),   # page 1: upper left
    (335, 480, 200, 280),  # page 2: upper right
    (60, 80, 475, 200),    # page 3: across the bottom
]


def write_huge_image_document(path):
    """Writes a two-page PDF of a few hundred bytes: page 1 shows an image that claims
    2,000,000 x 2,000,000 pixels, page 2 a black square."""
    image = b"x"
    stream = b"q 595 0 0 842 0 0 cm /Im0 Do Q"
    square = b"0 g 100 100 200 200 re f"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /XObject << /Im0 7 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(square), square),
        b"<< /Type /XObject /Subtype /Image /Width 2000000 /Height 2000000 /ColorSpace /DeviceGray "
        b"/BitsPerComponent 8 /Length %d >>\nstream\n%s\nendstream" % (len(image), image),
    ]
    _write_objects(path, objects, catalog=1)


def _write_objects(path, objects, catalog):
    """Writes numbered objects (1, 2, ...) with their cross-reference table."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(out)


def write_document(path, blocks=BLOCKS):
    """Writes a PDF with one page per block, each with its block and a line of text."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    page_ids = []
    pages_id = len(blocks) * 2 + 2  # the page tree comes after every page and its content
    for number, (x, y, w, h) in enumerate(blocks, start=1):
        stream = (f"0 g {x} {y} {w} {h} re f\n"
                  f"BT /F1 28 Tf 60 800 Td (Test page {number}) Tj ET\n").encode()
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        page_ids.append(add(
            f"<< /Type /Page /Parent {pages_id} 0 R /MediaBox [0 0 {WIDTH} {HEIGHT}] "
            f"/Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R >>".encode()))
    kids = " ".join(f"{p} 0 R" for p in page_ids)
    assert add(f"<< /Type /Pages /Kids [{kids}] /Count {len(page_ids)} >>".encode()) == pages_id
    catalog = add(f"<< /Type /Catalog /Pages {pages_id} 0 R >>".encode())

    _write_objects(path, objects, catalog)


GRID_W, GRID_H = 12, 17


def _read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P5 header: magic, width, height, maxval, each separated by whitespace.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P5", path
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    pixels = data[pos + 1:pos + 1 + width * height]
    return width, height, maxval, pixels


def _grid(path):
    """The page as GRID_W x GRID_H cells of mean darkness (0 white .. 1 black)."""
    width, height, maxval, pixels = _read_pgm(path)
    cells = []
    for gy in range(GRID_H):
        y0, y1 = gy * height // GRID_H, (gy + 1) * height // GRID_H
        for gx in range(GRID_W):
            x0, x1 = gx * width // GRID_W, (gx + 1) * width // GRID_W
            total = 0
            for y in range(y0, y1):
                row = pixels[y * width + x0:y * width + x1]
                total += sum(row)
            count = max(1, (y1 - y0) * (x1 - x0))
            cells.append(1.0 - total / (count * maxval))
    return cells


def page_grids(pdf, workdir, first=None, last=None):
    """Renders the PDF's pages (or a range, 1-based) to small grey images; returns their grids."""
    os.makedirs(workdir, exist_ok=True)
    prefix = os.path.join(workdir, "p")
    for name in os.listdir(workdir):
        if name.startswith("p-") and name.endswith(".pgm"):
            os.remove(os.path.join(workdir, name))
    command = ["pdftoppm", "-gray", "-r", "24"]
    if first:
        command += ["-f", str(first)]
    if last:
        command += ["-l", str(last)]
    subprocess.run(command + [pdf, prefix], check=True, timeout=120)
    names = sorted((n for n in os.listdir(workdir) if n.startswith("p-") and n.endswith(".pgm")),
                   key=lambda n: int(n[2:-4]))
    return [_grid(os.path.join(workdir, n)) for n in names]


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def match_pages(report_grids, source_grids):
    """For each report page: (index of the closest source page or None, distances to each).

    A page matches when its closest source page is clearly closer than every other one; pages
    that resemble no source page (the report's own page, a cover page) give None.
    """
    result = []
    for grid in report_grids:
        distances = [distance(grid, source) for source in source_grids]
        order = sorted(range(len(distances)), key=distances.__getitem__)
        best = order[0]
        second = distances[order[1]] if len(order) > 1 else 1.0
        clear = distances[best] < 0.08 and second - distances[best] > 0.05
        result.append((best if clear else None, distances))
    return result
