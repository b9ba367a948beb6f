// The intake's product photo, the reading of a label photo (what it fills,
// what it never overwrites, its count and its errors) and the scan card.
#include "core/api.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_rules.h"
#include "screens/intake/intake_view.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/photo/photo_picker.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The key is read as Latin-1, so it has to stay plain ASCII. The _data functions also call this,
// and Qt Test runs those before init(), so their texts are resolved before that case's session is
// set up.
QString ptk(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Replaces the shop's record and sets the barcode flag in both places that hold it, so that a flag
// left on by another case can't stop a form here. Call it before the view is built when the shop
// type decides what is shown.
void photoShop(const QString& type) {
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type.toStdString()}, {"require_barcode", false}});
    session::requireBarcode = false;
}

void putText(IntakeBoxField* f, const QString& text) {
    f->setText(text);
    // The signal carries the text read back from the field, not the argument, so a handler gets
    // whatever the field made of it. Tests that must not wake the handlers call setText alone.
    emit f->edited(f->text());
}

// A window with one intake view at phone size and a log of the toasts raised in it. The log hangs
// on the base's root, which is built before it and outlives it.
struct PhotoHost : support::NoticeWindow {
    support::ToastLog toasts{&root};
    IntakeView* view;
    PhotoHost() {
        view = new IntakeView(std::nullopt, {}, {});
        mount(view, 390, 900);
    }
    // Counts only toasts of tone "ok"; an error toast leaves the number as it is, so a test can
    // ask for no success whatever else was shown.
    int successes() const {
        int n = 0;
        for (const auto& t : toasts.shown) n += t.tone == "ok" ? 1 : 0;
        return n;
    }
};

// The read-the-label button shown now (a rebuilt one goes at the next turn of the loop).
DsTappable* aiButtonOf(QWidget* v) {
    // A search for several, because a replaced button can still be a child of the view beside its
    // successor. isVisibleTo asks about visibility relative to the view, so the window itself need
    // not be showing.
    for (auto* b : v->findChildren<DsTappable*>("intake-name-ai"))
        if (b->isVisibleTo(v)) return b;
    return nullptr;
}

} // namespace

// Each case sets nextFile for the picker, starts a stub service where a reading is wanted, builds
// a host and then drives the view. The two files on disk are made once for the whole run; the
// session, the picker and nextFile are set anew for each case.
class TstIntakePhoto : public QObject, public support::ServiceFixture {
    Q_OBJECT

    QTemporaryDir dir;
    QString shelfJpeg, notes;
    // What the next pick hands back; an empty value stands for a cancelled picker.
    std::optional<QString> nextFile;

    // Starts a fresh stub whose reading route gives the answer and status passed in, with empty
    // lists for the view's other reads. Call it before building the host, so that the view finds
    // the new endpoint from its first request.
    void serve(const Json& answer, int status = 200) {
        stub = std::make_unique<support::StubService>();
        stub->onJson("GET", "/categories", Json::array());
        stub->onJson("GET", "/products", Json::array());
        stub->onJson("POST", "/products/read-name", answer, status);
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
    }
    // Counts requests that reached the stub, not results the view has applied, so waits pair it
    // with state().reading.
    int readings() const { return int(stub->requestsTo("POST", "/products/read-name").size()); }

private slots:
    void initTestCase() {
        shelfJpeg = dir.filePath("label.jpg");
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        QVERIFY(img.save(shelfJpeg, "JPEG"));
        notes = dir.filePath("notes.jpg");
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Plain text under a .jpg name: when it is refused, the contents were what gave it away,
        // not the extension.
        f.write("shopping list");
    }
    void init() {
        beginCase();
        Session::init();
        photoShop("oziq");
        // Restored for each case, since pickingAPhoto leaves other values in it.
        nextFile = shelfJpeg;
        // The lambda reads nextFile when a pick happens, not now, so a test can change the file
        // between two picks.
        photo::setFilePicker([this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return nextFile; });
    }
    void cleanup() {
        // The picker holds a pointer to this object and is taken out first. The short spin after
        // it lets pending events run while the session and the service still exist.
        photo::setFilePicker({});
        support::spinFor(30);
        Session::reset();
        stopService();
    }

    void labelFills_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QStringList>("typed");  // field=value before the reading
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("after");  // field=value after it
        QTest::addColumn<int>("count");          // the count told, 0 for no toast
        // The name is replaced even where one was typed, and a price of 0 counts as not read. That
        // leaves one field filled, which is too few for a toast.
        QTest::newRow("a name alone: replaced, no toast")
            << "oziq" << QStringList{"name=Eski nom"} << R"({"name":"Nesquik 250 g","price":0})" << QStringList{"name=Nesquik 250 g"} << 0;
        // Name, code, expiry and price make four. The ISO date turns into day.month.year, and
        // 37999.5 is rounded to 38 000.
        QTest::newRow("blanks filled and counted")
            << "oziq" << QStringList{} << R"({"name":"Nesquik 250 g","barcode":"7613032970011","expiry_date":"2027-08-14","price":37999.5})"
            << QStringList{"name=Nesquik 250 g", "code=7613032970011", "expiry=14.08.2027", "sell=38 000"} << 4;
        // The three typed values stay and only the name is taken, so the count is one and no toast
        // is due.
        QTest::newRow("typed values stay")
            << "oziq" << QStringList{"code=4780000000017", "sell=9 000", "expiry=01.01.2028"}
            << R"({"name":"Nesquik","barcode":"7613032970011","expiry_date":"2027-08-14","price":38000})"
            << QStringList{"name=Nesquik", "code=4780000000017", "sell=9 000", "expiry=01.01.2028"} << 0;
        // 31 February is no date, so the field counts as blank and takes the label's date; with
        // the name that makes two.
        QTest::newRow("an impossible date is replaced")
            << "oziq" << QStringList{"expiry=31.02.2027"} << R"({"name":"Nesquik","expiry_date":"2027-08-14"})"
            << QStringList{"expiry=14.08.2027"} << 2;
        // The empty name is not a reading, so the picked product's "Non" stays and the date is the
        // only field filled.
        QTest::newRow("a half-typed date is replaced")
            << "oziq" << QStringList{"expiry=01.09"} << R"({"expiry_date":"2027-08-14","name":""})" << QStringList{"expiry=14.08.2027", "name=Non"} << 0;
        QTest::newRow("IMEI and size only into blanks")
            << "telefon" << QStringList{"imei=111"} << R"({"imei":"356938035643809","name":"Galaxy A15"})"
            << QStringList{"imei=111", "name=Galaxy A15"} << 0;
        // Fineness, weight and name are counted; the stone typed before stays and is not. The
        // weight has to reach lastWeight as well as its field.
        QTest::newRow("gold: fineness always, weight and stone into blanks")
            << "oltin" << QStringList{"stone=zumrad"} << R"({"proba":"750","weight_g":3.25,"stone":"fianit","name":"Uzuk"})"
            << QStringList{"proba=750", "weight=3.25", "lastWeight=3.25", "stone=zumrad", "name=Uzuk"} << 3;
        // In a grocery the fineness keeps its starting 585 although the label says 750, and only
        // the name counts.
        QTest::newRow("gold fields ignored elsewhere")
            << "oziq" << QStringList{} << R"({"proba":"750","weight_g":3.25,"name":"Uzuk"})" << QStringList{"proba=585", "name=Uzuk"} << 0;
        // A numeric name is taken as its text, "5". A price in words and a null barcode fill
        // nothing.
        QTest::newRow("unreadable values count as none")
            << "oziq" << QStringList{"name=Non"} << R"({"name":5,"price":"juda ko‘p","barcode":null})" << QStringList{"name=5", "code="} << 0;
    }
    // Sets a form up by hand, runs one reading and compares the fields, the picked product, the
    // toast and the kept photo. The texts go in through setText alone, so no edit handler runs.
    void labelFills() {
        QFETCH(QString, shop);
        QFETCH(QStringList, typed);
        QFETCH(QString, answer);
        QFETCH(QStringList, after);
        QFETCH(int, count);
        photoShop(shop);
        serve(*json::parse(answer));
        PhotoHost h;
        auto* v = h.view;
        // Gives null for an unknown key. "proba" and "lastWeight" have no entry, which is why the
        // loop over the expected values takes them from the state before it gets here.
        auto field = [v](const QString& key) -> IntakeBoxField* {
            return key == "name" ? v->nameField() : key == "code" ? v->codeField() : key == "expiry" ? v->expiryField()
                 : key == "sell" ? v->sellField() : key == "imei" ? v->imeiField() : key == "weight" ? v->weightField()
                 : key == "stone" ? v->stoneField() : nullptr;
        };
        for (const QString& t : typed) field(t.section('=', 0, 0))->setText(t.section('=', 1));
        // The picked product takes the typed name, or "Non" if there is none: the first row picks
        // "Eski nom". Picking can fill fields of its own, so the typed values are written again
        // right after it.
        v->pickProduct(Product(JsonView(Json{{"id", 3}, {"name", v->nameField()->text().isEmpty() ? "Non" : v->nameField()->text().toStdString()}})));
        for (const QString& t : typed) field(t.section('=', 0, 0))->setText(t.section('=', 1));
        v->readNameFromPhoto();
        // Both conditions are needed: before the request goes out reading can still be false, and
        // once it has arrived the answer may not be applied yet.
        QVERIFY(support::spinUntil([&] { return readings() == 1 && !v->state().reading; }));
        for (const QString& a : after) {
            const QString key = a.section('=', 0, 0), value = a.section('=', 1);
            if (key == "proba") QCOMPARE(v->state().proba, value);
            else if (key == "lastWeight") QCOMPARE(v->state().lastWeight, value);
            else QCOMPARE(field(key)->text(), value);
        }
        // A name read from the label drops the picked product.
        const Json parsed = *json::parse(answer);
        // Goes through the same text conversion as the row's name: 5 becomes "5" and counts as
        // read, while "" does not.
        const bool nameRead = !json::asStr(parsed.value("name", Json())).value_or(QString()).trimmed().isEmpty();
        QCOMPARE(v->state().found.has_value(), !nameRead);
        // The toast is due from two fields on. A row with 0 may still have filled one field, as
        // the rows that replace only the name do.
        if (count >= 2) {
            QCOMPARE(h.successes(), 1);
            QCOMPARE(h.toasts.shown.last().title, i18n::t("aiFieldsFilled", {{"n", QString::number(count)}}));
        } else {
            QCOMPARE(h.successes(), 0);
        }
        // The label photo is sent and kept as the product photo.
        const Json sent = stub->requestsTo("POST", "/products/read-name").front().json();
        QVERIFY(QString::fromStdString(sent.value("image", std::string())).startsWith("data:image/jpeg;base64,"));
        QVERIFY(v->state().image.has_value());
        QVERIFY(!v->state().imageBytes.isEmpty());
    }

    // The reading still takes its own photo from the picker and sends it, but the photo set
    // beforehand must remain the product's.
    void labelPhotoOnlyWhenNoneChosen() {
        serve(Json{{"name", "Nesquik"}});
        PhotoHost h;
        auto* v = h.view;
        const QString mine = "data:image/jpeg;base64,/9j/AAAA";
        v->setImage(mine);
        v->readNameFromPhoto();
        QVERIFY(support::spinUntil([&] { return readings() == 1 && !v->state().reading; }));
        QCOMPARE(*v->state().image, mine);
    }

    void readingErrors_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The error code picks the title. An empty subtitle in a row means that it is not
        // compared, so the "x" is not looked for.
        QTest::newRow("switched off") << 400 << R"({"error":"ai_disabled","message":"x"})" << ptk("aiNameOff") << "";
        QTest::newRow("unreadable") << 422 << R"({"error":"label_unreadable"})" << ptk("aiNameFail") << "";
        // A code without a text of its own falls back to the general title, with the server's
        // message under it.
        QTest::newRow("the server's own words") << 500 << R"({"error":"internal","message":"AI xizmati band"})" << ptk("error")
                                                << "AI xizmati band";
    }
    void readingErrors() {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        serve(*json::parse(answer), status);
        PhotoHost h;
        auto* v = h.view;
        putText(v->nameField(), "Non");
        v->readNameFromPhoto();
        QVERIFY(support::spinUntil([&] { return readings() == 1 && !v->state().reading; }));
        // A separate wait, as the toast need not be there at the moment reading ends.
        QVERIFY(support::spinUntil([&] { return !h.toasts.shown.isEmpty(); }));
        QCOMPARE(h.toasts.shown.last().tone, QString("bad"));
        QCOMPARE(h.toasts.shown.last().title, title);
        if (!subtitle.isEmpty()) QCOMPARE(h.toasts.shown.last().subtitle, subtitle);
        QCOMPARE(v->nameField()->text(), QString("Non"));
        // A failed reading leaves no photo behind, keeps the typed name and has the button ready
        // for another try.
        QVERIFY(!v->state().image);
        QVERIFY(aiButtonOf(v));
        QVERIFY(aiButtonOf(v)->tapEnabled());
    }

    void oneReadingAtATime() {
        // Shared between the test and the stub's handler. The handler sleeps until it turns true,
        // which keeps the first reading open for as long as the test wants.
        std::atomic<bool> release{false};
        stub = std::make_unique<support::StubService>();
        stub->onJson("GET", "/categories", Json::array());
        stub->on("POST", "/products/read-name", [&](const support::RecordedRequest&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"name", "Nesquik"}});
        });
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
        // Let go of a held answer however the test ends, or the service could not stop.
        const auto letGo = qScopeGuard([&] { release = true; });
        PhotoHost h;
        auto* v = h.view;
        v->readNameFromPhoto();
        QVERIFY(support::spinUntil([&] { return v->state().reading; }));
        QCOMPARE(v->nameField()->hint(), ptk("aiNameReading"));
        QVERIFY(aiButtonOf(v));
        QVERIFY(!aiButtonOf(v)->tapEnabled());
        // The second call comes while the first is still held. The wait after it gives a wrongly
        // sent request time to arrive before the answer is let go.
        v->readNameFromPhoto();
        support::spinFor(50);
        release = true;
        QVERIFY(support::spinUntil([&] { return !v->state().reading; }));
        support::spinFor(30);
        QCOMPARE(readings(), 1);
    }

    void pickingAPhoto() {
        PhotoHost h;
        auto* v = h.view;
        // Cancelled: nothing changes.
        nextFile = std::nullopt;
        v->pickImage();
        // A cancelled pick gives no signal to wait for, so a fixed time has to do.
        support::spinFor(50);
        QVERIFY(!v->state().image);
        // Not an image: told, nothing kept.
        nextFile = notes;
        v->pickImage();
        QVERIFY(support::spinUntil([&] { return !h.toasts.shown.isEmpty(); }));
        QCOMPARE(h.toasts.shown.last().title, ptk("error"));
        QVERIFY(!v->state().image);
        // The tile shown invites a photo until one is kept, and again once it is dropped.
        auto invites = [&] {
            // Looked up on each call, so that a tile rebuilt since the last look is not read
            // through an old pointer.
            auto* shown = v->findChild<DsTappable*>("intake-photo");
            if (!shown) return false;
            for (auto* l : shown->findChildren<QLabel*>())
                if (l->text() == ptk("takePhoto")) return true;
            return false;
        };
        QVERIFY(invites());
        nextFile = shelfJpeg;
        auto* tile = v->findChild<DsTappable*>("intake-photo");
        QVERIFY(tile);
        tile->tap();
        QVERIFY(support::spinUntil([&] { return v->state().image.has_value(); }));
        QVERIFY(v->state().image->startsWith("data:image/jpeg;base64,"));
        // The bytes must decode to a real image, not merely be present, and the save body must
        // carry the very string kept in the state.
        QVERIFY(!QImage::fromData(v->state().imageBytes).isNull());
        QCOMPARE(QString::fromStdString(v->formState()->saveBody().value("image", std::string())), *v->state().image);
        QVERIFY(!invites());
        v->setImage(std::nullopt);
        v->refresh();
        QVERIFY(invites());
    }

    void undecodablePhotoIsKeptWithoutPreview() {
        PhotoHost h;
        auto* v = h.view;
        // "@" and the blank are outside the base64 alphabet, so no bytes come out for a preview.
        // The string itself is still kept and sent unchanged.
        v->setImage(QString("data:image/jpeg;base64,@@not base64@@"));
        v->refresh();
        QVERIFY(v->state().image.has_value());
        QVERIFY(v->state().imageBytes.isEmpty());
        QCOMPARE(QString::fromStdString(v->formState()->saveBody().value("image", std::string())), QString("data:image/jpeg;base64,@@not base64@@"));
        v->setImage(std::nullopt);
        // Without a photo the key is absent from the body, not empty.
        QVERIFY(!v->formState()->saveBody().contains("image"));
    }

    void scanCard_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("title");
        QTest::newRow("grocery") << "oziq" << i18n::tx("Avval skanerlang", "Сначала сканируйте");
        QTest::newRow("gold") << "oltin" << ptk("tagLabel");
    }
    // The offer to make a code stays while the code field holds only blanks. Two characters are
    // enough to hide it, so the code need not be complete.
    void scanCard() {
        QFETCH(QString, shop);
        QFETCH(QString, title);
        photoShop(shop);
        PhotoHost h;
        auto* v = h.view;
        QCOMPARE(v->findChild<QLabel*>("intakeScanTitle")->text(), title);
        auto* make = v->findChild<QWidget*>("intakeScanMakeCode");
        QVERIFY(make->isVisibleTo(v));
        putText(v->codeField(), "   ");
        QVERIFY(make->isVisibleTo(v));
        putText(v->codeField(), "12");
        QVERIFY(!make->isVisibleTo(v));
    }

    // The bars stand in the middle of the 104 by 72 picture: the first starts at 20.8, a fifth of
    // the width, and the last ends at 80.8 + 1 = 81.8, just inside four fifths, 83.2.
    void scanArtBars() {
        const QList<QRectF> bars = intake_view::scanArtBars(104, 72);
        QCOMPARE(bars.size(), 9);
        QCOMPARE(bars.first(), QRectF(20.8, 0.22 * 72, 2, 0.56 * 72));
        QCOMPARE(bars[1].x(), 24.8 + 3);
        QCOMPARE(bars.last().x(), 80.8);
        QCOMPARE(bars.last().width(), 1.0);
    }
};

QTEST_MAIN(TstIntakePhoto)
#include "tst_intake_photo.moc"
