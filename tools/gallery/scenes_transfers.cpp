// The transfer screens: the send sheet while its branches load, without any
// branch, with its one branch chosen, with several, and while sending.
#include "gallery.h"

#include "core/json.h"
#include "screens/transfers/send_sheet.h"

namespace {

using gallery::Register;
using gallery::Scene;
using send_sheet::SendSheetBody;
using send_sheet::Target;

// Registers one gallery scene for each look of the send sheet, all built from the same five fixed
// products. A scene's lambda calls one builder, which makes a new sheet body, pushes it into the
// wanted look through its state object and lays it on a sheet surface. The state calls run in the
// order a user would cause them: targets arrive, one is chosen, a note is written, sending starts.
enum class TrSendLook { Loading, None, One, Several, Sending };

QList<PickLine> trGalleryPicks() {
    const Json rows = Json::array({
        {{"id", 101}, {"name", "Non Toshkent (patir)"}, {"unit", "dona"}},
        {{"id", 104}, {"name", "Guruch Lazer, Devzira navli, 1-sort, qoplarda"}, {"unit", "kg"}},
        {{"id", 107}, {"name", "Paxta yog'i Oila 1 l"}, {"unit", "dona"}},
        {{"id", 109}, {"name", "Shakar"}, {"unit", "kg"}},
        {{"id", 112}, {"name", "Choy Ahmad Earl Grey 100 g"}, {"unit", "dona"}},
    });
    // Paired with the rows by position, so both lists must keep the same length: the second row,
    // rice in kg, gets 12.5.
    const double qty[] = {20, 12.5, 6, 25, 10};
    QList<PickLine> out;
    for (size_t i = 0; i < rows.size(); ++i) out << PickLine{Product(rows[i]), qty[i]};
    return out;
}

QWidget* trSendSheet(TrSendLook look) {
    auto* body = new SendSheetBody(trGalleryPicks(), [] {});
    send_sheet::SendSheetState* st = body->state();
    const QList<Target> several{{11, QStringLiteral("Baraka Yunusobod"), false},
                                {4, QStringLiteral("Baraka savdo"), true},
                                {14, QStringLiteral("Baraka Samarqand"), false}};
    switch (look) {
    // No state call at all: the sheet stays as its constructor left it, with no targets applied.
    case TrSendLook::Loading: break;
    case TrSendLook::None: st->applyTargets({}, true); break;
    case TrSendLook::One: st->applyTargets({several.first()}, true); break;
    case TrSendLook::Several:
        st->applyTargets(several, true);
        // An id, not a position: 4 is the second target, Baraka savdo, in a list of three.
        st->choose(4);
        break;
    case TrSendLook::Sending:
        st->applyTargets(several, true);
        st->choose(11);
        st->setNote(QStringLiteral("Ertalabgi mashina bilan"));
        st->previewSending();
        break;
    }
    return gallery::onSheetSurface(body, QMargins(16, 12, 16, 16));
}

// These globals are constructed before main runs, when no QApplication exists yet and a QWidget
// may not be created, so the scene carries a lambda instead of a widget.
Register trSendLoading(Scene{QStringLiteral("transfer-send-loading"), [] { return trSendSheet(TrSendLook::Loading); }});
Register trSendNone(Scene{QStringLiteral("transfer-send-no-targets"), [] { return trSendSheet(TrSendLook::None); }});
Register trSendOne(Scene{QStringLiteral("transfer-send-one"), [] { return trSendSheet(TrSendLook::One); }});
Register trSendSeveral(Scene{QStringLiteral("transfer-send-several"), [] { return trSendSheet(TrSendLook::Several); }});
Register trSendSending(Scene{QStringLiteral("transfer-send-sending"), [] { return trSendSheet(TrSendLook::Sending); }});

} // namespace
