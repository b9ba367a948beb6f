// Scenes of the desk's voice cart (nothing said yet, an answer with sure,
// guessed and unmatched lines, a sentence on its way, nothing found) and of
// the stock-shortage dialog (one short row, three rows, nothing on hand, no
// rows at all), at 1280 x 800, the fullest of each also at 900 x 600.

#include "gallery.h"
#include "pos_dialog_host.h"

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/platform/appearance_source.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_stock.h"
#include "screens/pos/pos_voice.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>

#include <functional>
#include <memory>

namespace {

using gallery::Scene;


// Builds the voice cart and the stock-shortage dialog from fixed JSON, with no service or sign-in
// behind them. A scene's data goes into a state object first, the view is made on that state, and
// a dialog host frames it at the view's own width. Voice scenes differ in the calls made on their
// state; stock scenes differ only in the rows they pass, since the cart beside them is the same.
// Motion is stilled before each picture and set live afterwards.
Json posVoiceProduct(int64_t id, const char* name, double price, double discount = 0) {
    return Json{{"id", id}, {"name", name}, {"sell_price", price}, {"discount_percent", discount}, {"stock", 40}, {"unit", "dona"}};
}

// Three lines score 0.91 or more and stand for sure matches, the 0.7 line for a guess, and the
// null product for words that matched nothing. Keep the guess clearly below the sure lines, or the
// picture loses one of its three kinds.
Json posVoiceAnswer() {
    return Json{{"lines", Json::array({
        {{"product", posVoiceProduct(101, "Non", 4000)}, {"said", "uch dona non"}, {"qty", 3}, {"score", 0.97}},
        {{"product", posVoiceProduct(102, "Sut 1 l", 12000)}, {"said", "bitta sut"}, {"qty", 1}, {"score", 0.91}},
        {{"product", posVoiceProduct(105, "Shakar", 13000)}, {"said", "ikki kilo shakar"}, {"qty", 2}, {"score", 0.96}},
        {{"product", posVoiceProduct(304, "Tushonka mol go'shti 325 g", 32000, 5)}, {"said", "tushonka"}, {"qty", 1},
         {"score", 0.7}},
        {{"product", nullptr}, {"said", "bir quti shokolad"}, {"qty", 1}, {"score", 0}},
    })}};
}

// The steps act on the state before the view exists, so the view is constructed on the finished
// state. An empty function leaves the state untouched, which is the scene with nothing said.
QWidget* voiceScene(const std::function<void(PosVoiceState*)>& steps) {
    auto build = [steps](QWidget*) -> QWidget* {
        auto* st = new PosVoiceState;
        if (steps) steps(st);
        return new PosVoice(st);
    };
    return new gallery::PosDialogHost(build, PosVoice::kWidth);
}

// Each line asks for 2 more than its product's stock: 5 against 3, 14 against 12, 2 against 0. The
// ids and figures must agree with the rows the stock scenes pass, as both reach the same dialog.
Cart posStockSceneCart() {
    Cart cart = carts::newCart(2);
    cart.lines.push_back(CartLine(Product(Json{{"id", 105}, {"name", "Shakar"}, {"sell_price", 13000}, {"stock", 3}, {"unit", "kg"}}), 5));
    cart.lines.push_back(CartLine(Product(Json{{"id", 108}, {"name", "Kungaboqar yog'i 1 l"}, {"sell_price", 24000},
                                               {"stock", 12}, {"unit", "dona"}}), 14));
    cart.lines.push_back(CartLine(Product(Json{{"id", 304}, {"name", "Tushonka mol go'shti 325 g"}, {"sell_price", 32000},
                                               {"discount_percent", 5}, {"stock", 0}}), 2));
    return cart;
}

QWidget* stockScene(const Json& rows) {
    auto build = [rows](QWidget*) -> QWidget* {
        // The rows are copied one by one into the list the state takes; an empty array gives an
        // empty list and the dialog still opens.
        QList<Json> list;
        for (const Json& r : rows) list << r;
        return new PosStock(new PosStockState(list, posStockSceneCart(), QStringLiteral("Savat 2")));
    };
    return new gallery::PosDialogHost(build, PosStock::kWidth);
}

// The narrow picture gets its own name with "-900" added, so the two sizes stay apart by name as
// well as by width.
void registerPosVoiceScene(const QString& name, std::function<QWidget*()> build, bool narrowToo) {
    gallery::scenes().push_back(Scene{name, build, 800, gallery::stillMotion, gallery::liveMotion, 1280});
    if (narrowToo) gallery::scenes().push_back(Scene{name + QStringLiteral("-900"), build, 600, gallery::stillMotion, gallery::liveMotion, 900});
}

struct PosVoiceScenes {
    PosVoiceScenes() {
        registerPosVoiceScene(QStringLiteral("pos-voice-empty"), [] { return voiceScene({}); }, false);
        registerPosVoiceScene(QStringLiteral("pos-voice-answered"), [] {
            return voiceScene([](PosVoiceState* s) {
                const QString said = QStringLiteral("uch dona non, bitta sut, ikki kilo shakar, tushonka, bir quti shokolad");
                s->setText(said);
                // began comes before apply: it marks the sentence as sent, and apply then delivers
                // the answer to it.
                s->began(said);
                s->apply(posVoiceAnswer());
            });
        }, true);
        registerPosVoiceScene(QStringLiteral("pos-voice-parsing"), [] {
            return voiceScene([](PosVoiceState* s) {
                s->began(QStringLiteral("uch dona non, bitta sut"));
                s->apply(posVoiceAnswer());
                // This second began has no apply after it, so the sentence stays on its way while
                // the first answer has already been delivered.
                s->began(QStringLiteral("ikki kilo shakar"));
            });
        }, false);
        registerPosVoiceScene(QStringLiteral("pos-voice-nothing"), [] {
            return voiceScene([](PosVoiceState* s) {
                s->began(QStringLiteral("bir quti shokolad"));
                // An answer with an empty list of lines differs from no answer at all: the request
                // is over and found nothing.
                s->apply(Json{{"lines", Json::array()}});
            });
        }, false);

        // One row against a cart of three lines: the dialog is told of the sugar only, 5 wanted
        // and 3 in stock.
        registerPosVoiceScene(QStringLiteral("pos-stock-one-row"), [] {
            return stockScene(Json::array({{{"product_id", 105}, {"name", "Shakar"}, {"qty", 5}, {"stock", 3}}}));
        }, true);
        // The rows come in a different order from the cart's lines, oil before sugar, so the
        // picture also covers lists that do not line up.
        registerPosVoiceScene(QStringLiteral("pos-stock-three-rows"), [] {
            return stockScene(Json::array({{{"product_id", 108}, {"name", "Kungaboqar yog'i 1 l"}, {"qty", 14}, {"stock", 12}},
                                           {{"product_id", 105}, {"name", "Shakar"}, {"qty", 5}, {"stock", 3}},
                                           {{"product_id", 304}, {"name", "Tushonka mol go'shti 325 g"}, {"qty", 2}, {"stock", 0}}}));
        }, false);
        // Stock of 0 is the edge case: none of the 2 wanted pieces can be sold, unlike the rows
        // where a part remains.
        registerPosVoiceScene(QStringLiteral("pos-stock-none-left"), [] {
            return stockScene(Json::array({{{"product_id", 304}, {"name", "Tushonka mol go'shti 325 g"}, {"qty", 2}, {"stock", 0}}}));
        }, false);
        // The cart still holds its three lines here; only the list of shortages is empty.
        registerPosVoiceScene(QStringLiteral("pos-stock-no-rows"), [] { return stockScene(Json::array()); }, false);
    }
} posVoiceScenes;

} // namespace
