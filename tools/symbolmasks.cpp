// Draws the symbols ahead, at build time, into the source of a table of alpha masks:
//     symbolmasks <output.cpp> <symbol.svg>...
// The app draws a symbol by rendering its SVG in black and tinting the rendered alpha;
// a first frame that finds its sizes here draws them without parsing any SVG. The masks
// are rendered by the same renderSymbol() as Symbols::paint uses at run time, so both
// give the same pixels; the toolkit test compares them.

#include "Views/Toolkit/SymbolMaskSides.h"
#include "Views/Toolkit/SymbolRendering.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: symbolmasks <output.cpp> <symbol.svg>...\n", stderr);
        return 2;
    }

    QString masks;
    QString table;
    QTextStream maskOut(&masks);
    QTextStream tableOut(&table);
    int count = 0;
    for (const QString &path : arguments.mid(2)) {
        QSvgRenderer svg(path);
        if (!svg.isValid()) {
            std::fprintf(stderr, "symbolmasks: %s is not a drawing\n", qPrintable(path));
            return 1;
        }
        const QString name = QFileInfo(path).completeBaseName();
        for (const int side : SymbolMaskSides::all) {
            const QImage image = renderSymbol(svg, side);
            maskOut << "const unsigned char mask" << count << "[] = {";
            for (int y = 0; y < side; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                maskOut << "\n   ";
                for (int x = 0; x < side; ++x)
                    maskOut << ' ' << qAlpha(line[x]) << ',';
            }
            maskOut << "\n};\n";
            tableOut << "    { \"" << name << "\", " << side << ", mask" << count << " },\n";
            ++count;
        }
    }

    QSaveFile output(arguments.at(1));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "symbolmasks: cannot write %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    QTextStream out(&output);
    out << "// Written by tools/symbolmasks from resources/symbols; not to be edited.\n"
        << "#include \"Views/Toolkit/SymbolMasks.h\"\n\n"
        << "namespace {\n\n"
        << masks << "\n} // namespace\n\n"
        << "const SymbolMasks::Mask SymbolMasks::table[] = {\n"
        << table << "};\n"
        << "const int SymbolMasks::tableSize = " << count << ";\n";
    out.flush();
    return output.commit() ? 0 : 1;
}
