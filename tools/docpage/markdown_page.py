#!/usr/bin/env python3
"""Turns the README (Markdown) into the HTML page the program ships and opens
from its configuration dialog's "Visit..." button.

Only what the README uses is understood: headings, paragraphs, fenced code
blocks, bulleted lists, tables, `code`, **strong**, *emphasis* and
[links](address). Everything else is text.

    markdown_page.py README.md README.html
"""
import html
import re
import sys

INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*|\*(.+?)\*|\[([^\]]+)\]\(([^)\s]+)\)")


def inline(text):
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(html.escape(text[pos:m.start()], quote=False))
        code, strong, emphasis, label, address = m.groups()
        if code is not None:
            out.append("<code>%s</code>" % html.escape(code, quote=False))
        elif strong is not None:
            out.append("<strong>%s</strong>" % inline(strong))
        elif emphasis is not None:
            out.append("<em>%s</em>" % inline(emphasis))
        else:
            out.append('<a href="%s">%s</a>' % (html.escape(address), inline(label)))
        pos = m.end()
    out.append(html.escape(text[pos:], quote=False))
    return "".join(out)


def cells(line):
    line = line.strip()
    if line.startswith("|"):
        line = line[1:]
    if line.endswith("|"):
        line = line[:-1]
    return [c.strip() for c in line.split("|")]


def is_rule(line):
    return bool(re.fullmatch(r"\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*", line))


def convert(lines):
    body, i, title = [], 0, None
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("```"):
            i += 1
            block = []
            while i < len(lines) and not lines[i].startswith("```"):
                block.append(lines[i])
                i += 1
            i += 1
            body.append("<pre><code>%s</code></pre>" % html.escape("\n".join(block), quote=False))
        elif re.match(r"#{1,6} ", line):
            level = len(line) - len(line.lstrip("#"))
            text = line[level:].strip()
            title = title or text
            body.append("<h%d>%s</h%d>" % (level, inline(text), level))
            i += 1
        elif line.lstrip().startswith("|") and i + 1 < len(lines) and is_rule(lines[i + 1]):
            head = cells(line)
            i += 2
            rows = []
            while i < len(lines) and lines[i].lstrip().startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            body.append("<table>")
            body.append("<tr>%s</tr>" % "".join("<th>%s</th>" % inline(c) for c in head))
            for row in rows:
                body.append("<tr>%s</tr>" % "".join("<td>%s</td>" % inline(c) for c in row))
            body.append("</table>")
        elif re.match(r"[-*] ", line):
            items = []
            while i < len(lines) and lines[i].strip():
                if re.match(r"[-*] ", lines[i]):
                    items.append(lines[i][2:].strip())
                else:
                    items[-1] += " " + lines[i].strip()  # an item's continued line
                i += 1
            body.append("<ul>")
            body.extend("<li>%s</li>" % inline(item) for item in items)
            body.append("</ul>")
        else:
            paragraph = []
            while (i < len(lines) and lines[i].strip() and not lines[i].startswith("```")
                   and not re.match(r"#{1,6} |[-*] ", lines[i]) and not lines[i].lstrip().startswith("|")):
                paragraph.append(lines[i].strip())
                i += 1
            body.append("<p>%s</p>" % inline(" ".join(paragraph)))
    return title or "README", body


STYLE = """body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
pre { background: #f4f4f4; padding: 0.6em; overflow-x: auto; }
code { font-family: monospace; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }"""


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: markdown_page.py README.md README.html\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        lines = f.read().splitlines()
    title, body = convert(lines)
    page = ["<!DOCTYPE html>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
            "<title>%s</title>" % html.escape(title, quote=False), "<style>", STYLE, "</style>", "</head>",
            "<body>"] + body + ["</body>", "</html>", ""]
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(page))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
