#!/usr/bin/env python3
"""Copies the page's scripts, one after the other into one file, without their whole-line
comments and indentation, which the browser does not need: usage shrink_page_script.py FROM...
TO. A line that is only a comment is one whose first characters are //; nothing inside a line is
touched, so strings stay as they are."""
import sys


def main():
    sources, target = sys.argv[1:-1], sys.argv[-1]
    lines = []
    for source in sources:
        with open(source, encoding="utf-8") as f:
            lines += f.read().split("\n")
    kept = [line.strip() for line in lines if line.strip() and not line.strip().startswith("//")]
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(kept) + "\n")


if __name__ == "__main__":
    main()
