#pragma once
// Stand-in for the employee's monthly plan strip: empty without KPI figures,
// without an employee or without a plan amount above 0.

#include "core/i18n.h"
#include "core/models/reports.h"
#include "ui/goal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <optional>

class MyPlanStrip : public QWidget {
public:
    explicit MyPlanStrip(const std::optional<MyKpi>& kpi, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("myPlanStrip"));
        const auto plan = kpi ? kpi->plan() : std::nullopt;
        shown_ = kpi && kpi->employee() && plan && plan->planAmount() > 0;
        if (!shown_) {
            setFixedHeight(0);
            return;
        }
        auto* row = new QHBoxLayout(this);
        auto* l = new QLabel(i18n::tx(QStringLiteral("Oylik reja: %1%"), QStringLiteral("План месяца: %1%"))
                                 .arg(goal::goalPercent(plan->planAmount(), kpi->netRevenue())),
                             this);
        l->setTextFormat(Qt::PlainText);
        row->addWidget(l);
    }
    bool shown() const { return shown_; }

private:
    bool shown_ = false;
};
