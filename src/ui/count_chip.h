#pragma once
// A filter chip with a count after its label: a stadium on the surface with the
// card shadow or, chosen, on the accent's soft colour with an accent outline.
// Screens differ only in its measures and the weights of its texts. A count
// below 0 is not shown.

#include "ui/ds_controls.h"

#include <optional>

class DsCountChip : public DsTappable {
    Q_OBJECT
public:
    struct Style {
        int height = 36;  // the body's
        qreal pad = 14;   // before the label
        qreal gap = 7;    // between the label and the count
        // The width beyond the label and the count (the gap included), the count
        // measured in its own type or as the chosen label.
        qreal extra = 36;
        int idleWeight = 600;  // the label's weight when not chosen (chosen: 700)
        bool idleMuted = false;  // not chosen: the label muted, else in the text colour
        // The count's own type (size, weight); none: the label's.
        std::optional<std::pair<qreal, int>> countType;
        bool countTabular = false;
        qreal pressScale = 1;
        bool shadow = true;  // the card shadow when not chosen, in room kept around the body
        // The corners half the outline's height (half a pixel in from the body), else the body's.
        bool outlineRadius = false;
    };
    DsCountChip(QString label, int count, bool chosen, DsTap tap, const Style& style, QWidget* parent = nullptr);
    QString label() const { return label_; }
    int count() const { return count_; }
    bool chosen() const { return chosen_; }
    // In place, so a list that only recounts lays nothing else out again.
    void setCount(int count);
    void setChosen(bool chosen);
    QSize sizeHint() const override;

protected:
    QFont countFont() const;
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    int count_;
    bool chosen_;
    Style style_;
};
