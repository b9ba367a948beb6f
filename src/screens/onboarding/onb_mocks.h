#pragma once
// The small static pictures a tour step card shows for what the live screen
// cannot show at that moment (a filled cart, the payment choice, the end of a
// sale, a customer's card, an AI answer), drawn from sample data. They take
// no input and are hidden from assistive technology.

#include "screens/onboarding/onb_chapters.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace onb_mocks {

struct CartLine {
    QString nameKey;
    int64_t qty = 0;
    int64_t price = 0;
    int64_t total() const { return qty * price; }
};
// Bread twice at 4000 and one cola at 15000.
QList<CartLine> cartLines();
int64_t cartTotal();
// The payment choice's segment keys: cash and card, and debt when the session may sell on debt.
QStringList paymentKeys();
// The sample AI answer with every "{sum}" and "{profit}" filled with money texts.
QString aiAnswer();
// The answer template with its slots filled (every occurrence).
QString fillAiSlots(QString text);

} // namespace onb_mocks

class TourMockView : public QWidget {
    Q_OBJECT
public:
    explicit TourMockView(TourMock mock, QWidget* parent = nullptr);
    TourMock mock() const { return mock_; }
    // The texts shown, in reading order (tests).
    QStringList texts() const;

    // One cart line: name, "qty × price" in muted text and the line total in bold.
    static QWidget* line(const QString& name, int64_t qty, int64_t price);
    // One payment segment with an equal share of the row; the selected one raised and bold.
    static QWidget* seg(const QString& text, bool selected);
    // One action pill with an equal share of its row.
    static QWidget* pill(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TourMock mock_;
};
