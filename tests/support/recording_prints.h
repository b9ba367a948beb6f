#pragma once
// A print service that records the titles of the documents sent to the print
// dialog and prints nothing: no printer, no direct print, nothing shared. Asked
// to, it builds each document and keeps its bytes, as the dialog would print them.

#include "ui/print/pdf_print.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace support {

struct RecordingPrints final : pdf_print::Service {
    QStringList titles;
    // The dialog is cancelled: nothing printed.
    bool cancels = false;
    bool builds = false;
    QList<QByteArray> built;
    QCoro::Task<pdf_print::Info> info() override { co_return pdf_print::Info{}; }
    QCoro::Task<std::optional<pdf_print::Printer>> choosePrinter(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> printDirect(pdf_print::Build, QString, QString, QString, pdf::PageFormat) override { co_return false; }
    QCoro::Task<bool> printDialog(pdf_print::Build build, QString title, pdf::PageFormat format) override {
        titles << title;
        if (builds) {
            QCoro::Task<QByteArray> building = build(format);
            built << co_await std::move(building);
        }
        co_return !cancels;
    }
    QCoro::Task<void> share(QByteArray, QString) override { co_return; }
    QCoro::Task<QList<QImage>> rasterise(QByteArray, QList<int>, int) override { co_return QList<QImage>{}; }
};

// One that builds and keeps what it is asked to print.
inline std::shared_ptr<RecordingPrints> buildingPrints() {
    auto prints = std::make_shared<RecordingPrints>();
    prints->builds = true;
    return prints;
}

} // namespace support
