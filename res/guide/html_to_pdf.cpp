// Lays out an HTML guide as a PDF file: html_to_pdf <in.html> <out.pdf>.
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QTextDocument doc;
    // Screenshots are named relative to the guide.
    doc.setMetaInformation(QTextDocument::DocumentUrl,
                           QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])).toString());
    doc.setHtml(QString::fromUtf8(in.readAll()));
    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setCreator(QStringLiteral("Quorvix"));
    doc.print(&pdf);
    return 0;
}
