#!/usr/bin/env bash
# Lays out the HTML user guides in res/guide as the PDF files the help menu
# opens (res/file). The PDFs are kept in the repository; run this after
# changing a guide. Needs Qt's development files and a Chinese font.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -fPIC "$here/guide/html_to_pdf.cpp" -o "$tmp/html_to_pdf" $(pkg-config --cflags --libs Qt5Gui)
export QT_QPA_PLATFORM=offscreen
"$tmp/html_to_pdf" "$here/guide/quorvix_guide_zh.html" "$here/file/Quorvix用户指南.pdf"
"$tmp/html_to_pdf" "$here/guide/quorvix_guide_en.html" "$here/file/quorvix user's guide.pdf"
