#include "Os/QelCurve.h"

#include "Os/QelModule.h"

#include <iterator>

namespace {

// Trapezoid parameters.
enum : QelSizeT { kTrapezoidS = 0, kTrapezoidStart = 1, kTrapezoidMiddle = 4 };
// S-curve parameters: B, D = A - B, A, then the pieces' coefficients.
enum : QelSizeT { kSB = 0, kSD = 1, kSA = 2, kSCubicStart = 3, kSRise = 7, kSFall = 10, kSMiddle = 14 };

QelCurve linearCurve;
QelCurve trapezoidCurve;
QelCurve sCurve;
QelInt curveUseCount = 0;

// Every kind is symmetric: the second half mirrors the first.
template <QelFloat64 (*Half)(const QelFloat64* parameters, QelFloat64 a)>
QelFloat64 Symmetric(const QelCurve* curve, QelFloat64 t) {
  return t > 0.5 ? 1 - Half(curve->parameters, 1 - t) : Half(curve->parameters, t);
}

QelFloat64 LinearHalf(const QelFloat64*, QelFloat64 a) { return a < 0 ? 0 : a > 1 ? 1 : a; }

QelFloat64 TrapezoidHalf(const QelFloat64* p, QelFloat64 a) {
  if (a > p[kTrapezoidS]) return QelPolynomialEvaluate(p + kTrapezoidMiddle, 1, a);
  if (a > 0) return QelPolynomialEvaluate(p + kTrapezoidStart, 2, a);
  return 0;
}

QelFloat64 SCurveHalf(const QelFloat64* p, QelFloat64 a) {
  if (a < 0) return 0;
  if (a < p[kSB]) return QelPolynomialEvaluate(p + kSCubicStart, 3, a);
  if (a < p[kSD]) return QelPolynomialEvaluate(p + kSRise, 2, a);
  if (a < p[kSA]) return QelPolynomialEvaluate(p + kSFall, 3, a);
  return QelPolynomialEvaluate(p + kSMiddle, 1, a);
}

QelBool StartLinear() { return QelCurveConstructLinear(&linearCurve) != nullptr; }
QelBool StartTrapezoid() { return QelCurveConstructTrapezoidDefault(&trapezoidCurve) != nullptr; }
QelBool StartSCurve() { return QelCurveConstructSCurveDefault(&sCurve) != nullptr; }

constexpr QelModuleTableEntry kModuleTable[] = {
    {&StartLinear, nullptr},
    {&StartTrapezoid, nullptr},
    {&StartSCurve, nullptr},
};

}  // namespace

QelBool QelCurvesInitialize(void) { return QelModuleInitialize(kModuleTable, std::size(kModuleTable), &curveUseCount); }

void QelCurvesUninitialize(void) { QelModuleUninitialize(kModuleTable, std::size(kModuleTable), &curveUseCount); }

QelFloat64 QelCurveEvaluate(const QelCurve* curve, QelFloat64 t) { return curve->evaluate(curve, t); }

QelCurve* QelCurveConstructLinear(QelCurve* curve) {
  *curve = QelCurve{};
  curve->evaluate = &Symmetric<&LinearHalf>;
  return curve;
}

QelCurve* QelCurveConstructTrapezoid(QelCurve* curve, QelFloat64 s) {
  if (!(s > 0 && s < 0.5)) return nullptr;
  *curve = QelCurve{};
  curve->evaluate = &Symmetric<&TrapezoidHalf>;
  QelFloat64* p = curve->parameters;
  p[kTrapezoidS] = s;
  p[kTrapezoidStart + 2] = 0.5 / ((1 - s) * s);
  p[kTrapezoidMiddle] = -0.5 * s / (1 - s);
  p[kTrapezoidMiddle + 1] = 1 / (1 - s);
  return curve;
}

QelCurve* QelCurveConstructTrapezoidDefault(QelCurve* curve) { return QelCurveConstructTrapezoid(curve, 0.25); }

QelCurve* QelCurveConstructSCurve(QelCurve* curve, QelFloat64 a, QelFloat64 b) {
  const QelFloat64 d = a - b;
  if (!(b > 0 && b < d && a < 0.5)) return nullptr;
  *curve = QelCurve{};
  curve->evaluate = &Symmetric<&SCurveHalf>;
  QelFloat64* p = curve->parameters;
  p[kSB] = b;
  p[kSD] = d;
  p[kSA] = a;
  const QelFloat64 c = d * b;
  const QelFloat64 dd = c * (1 - a);
  const QelFloat64 e = 6 * dd;
  const QelFloat64 g = 2 * dd;
  p[kSCubicStart + 3] = 1 / e;
  p[kSRise] = b * b * b / e;
  p[kSRise + 1] = -b * b / g;
  p[kSRise + 2] = b / g;
  p[kSFall] = (d * d * d + b * b * b) / e;
  p[kSFall + 1] = -(d * d + b * b) / g;
  p[kSFall + 2] = a / g;
  p[kSFall + 3] = -1 / e;
  p[kSMiddle] = -(c * a) / g;
  p[kSMiddle + 1] = c / dd;
  return curve;
}

QelCurve* QelCurveConstructSCurveDefault(QelCurve* curve) { return QelCurveConstructSCurve(curve, 0.375, 0.125); }

const QelCurve* QelCurveGetLinear(void) { return &linearCurve; }
const QelCurve* QelCurveGetTrapezoid(void) { return &trapezoidCurve; }
const QelCurve* QelCurveGetSCurve(void) { return &sCurve; }

QelFloat64 QelPolynomialEvaluate(const QelFloat64* coefficients, QelSizeT degree, QelFloat64 x) {
  QelFloat64 value = coefficients[degree];
  for (QelSizeT i = degree; i-- > 0;) value = value * x + coefficients[i];
  return value;
}
