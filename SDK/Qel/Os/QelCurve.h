// Easing curves: maps of progress t in [0, 1] to eased progress in [0, 1],
// symmetric about (0.5, 0.5). Three kinds: linear; trapezoid (parabolic
// start, constant middle speed, parabolic stop); S-curve (cubic and quadratic
// pieces for a smoother start and stop). The module's start-up makes one
// shared curve of each kind with default parameters; curves own nothing.
#pragma once

#include "Types/QelTypes.h"

struct QelCurve;

typedef QelFloat64 (*QelCurveEvaluateFunction)(const QelCurve* curve, QelFloat64 t);

constexpr QelSizeT QEL_CURVE_PARAMETER_COUNT = 16;

// The kind's parameters follow the evaluate function. Polynomial pieces are
// stored constant term first, so each piece is one run of parameters (some of
// them zero) that QelPolynomialEvaluate reads directly.
struct QelCurve {
  QelCurveEvaluateFunction evaluate;
  QelFloat64 parameters[QEL_CURVE_PARAMETER_COUNT];
};

// Starts the shared curves through the module's own table; returns true.
QelBool QelCurvesInitialize(void);
// The shared curves stay in place.
void QelCurvesUninitialize(void);

QelFloat64 QelCurveEvaluate(const QelCurve* curve, QelFloat64 t);

QelCurve* QelCurveConstructLinear(QelCurve* curve);
// Null unless 0 < s < 0.5: s is the share of the run spent accelerating.
QelCurve* QelCurveConstructTrapezoid(QelCurve* curve, QelFloat64 s);
// s = 0.25.
QelCurve* QelCurveConstructTrapezoidDefault(QelCurve* curve);
// Null unless 0 < B, B < A - B and A < 0.5.
QelCurve* QelCurveConstructSCurve(QelCurve* curve, QelFloat64 a, QelFloat64 b);
// A = 0.375, B = 0.125.
QelCurve* QelCurveConstructSCurveDefault(QelCurve* curve);

// The shared curves; valid from the module's first start on.
const QelCurve* QelCurveGetLinear(void);
const QelCurve* QelCurveGetTrapezoid(void);
const QelCurve* QelCurveGetSCurve(void);

// Horner's rule over coefficients[0] + coefficients[1] x + ... up to the degree.
QelFloat64 QelPolynomialEvaluate(const QelFloat64* coefficients, QelSizeT degree, QelFloat64 x);
