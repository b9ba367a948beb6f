#pragma once
// How far a sales goal is reached.

namespace goal {
// 0 for a goal of 0 or less, else the rounded per cent of sales over the goal, at most 100.
int goalPercent(double goal, double sales);
} // namespace goal
