#include "ui/plain_label.h"

#include "ui/theme.h"

#include <QLabel>
#include <QList>
#include <QStyle>

#include <optional>
#include <utility>

namespace ds {

namespace {

// A wrapped label that keeps the sizes it worked out. The toolkit lays the
// whole text out again for every height-for-width it is asked (several times
// a layout pass, at the same widths) and for its hints after each font or
// style event even when nothing of them changed; a sign-in of wrapped texts
// spent a sixth of its first frame there. A size is kept only for the same
// text, font, margins and alignment, so it is the one the label would give.
class WrapLabel final : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int w) const override {
        if (!keep()) return QLabel::heightForWidth(w);
        for (const auto& [width, height] : heights_)
            if (width == w) return height;
        const int h = QLabel::heightForWidth(w);
        if (heights_.size() >= 6) heights_.removeFirst();
        heights_.append({w, h});
        return h;
    }
    QSize sizeHint() const override {
        if (!keep()) return QLabel::sizeHint();
        if (!hint_) hint_ = QLabel::sizeHint();
        return *hint_;
    }
    QSize minimumSizeHint() const override {
        if (!keep()) return QLabel::minimumSizeHint();
        if (!minHint_) minHint_ = QLabel::minimumSizeHint();
        return *minHint_;
    }

private:
    struct Inputs {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0, indent = 0, dpi = 0;
        Qt::Alignment alignment;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        QSizePolicy policy;
        const QStyle* style = nullptr;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Inputs& o) const {
            return text == o.text && font == o.font && margins == o.margins && margin == o.margin && indent == o.indent &&
                   dpi == o.dpi && alignment == o.alignment && wrap == o.wrap && format == o.format &&
                   policy == o.policy && style == o.style && direction == o.direction;
        }
    };

    // True when sizes may be kept; forgets them when what they depend on changed.
    bool keep() const {
        if (text().isEmpty()) return false;  // a picture or a movie: left to the label
        Inputs now{text(),  font(),      contentsMargins(), margin(),      indent(), logicalDpiY(),
                   alignment(), wordWrap(), textFormat(), sizePolicy(), style(), layoutDirection()};
        if (!(now == inputs_)) {
            inputs_ = std::move(now);
            heights_.clear();
            hint_.reset();
            minHint_.reset();
        }
        return true;
    }

    mutable Inputs inputs_;
    mutable QList<std::pair<int, int>> heights_;
    mutable std::optional<QSize> hint_, minHint_;
};

} // namespace

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* plainLabel(const QString& text, const DsTextStyle& style, bool wrap, QWidget* parent) {
    QLabel* l = wrap ? new WrapLabel(text, parent) : new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    style.applyTo(l);
    return l;
}

} // namespace ds
