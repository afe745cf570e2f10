// Pen strokes and solid fills shared by the line, shape and frame-control calls.
#pragma once

#include "platform/gdi/device_context.h"

namespace platform::gdi {

// The DC's pen, or null when it draws nothing (PS_NULL).
std::shared_ptr<Pen> StrokingPen(const DeviceContext& dc);
// Draws from `from` up to, not including, `to` (DC coordinates) with `pen`, clipped.
void StrokeLine(const DeviceContext& dc, const Pen& pen, POINT from, POINT to);
// Sets one pixel (DC coordinates) when the clip holds it; the caller holds the surface lock.
void PlotClipped(const DeviceContext& dc, int x, int y, COLORREF color);

// Fills a rectangle (DC coordinates) with a colour, clipped; takes the surface lock.
void FillClipped(const DeviceContext& dc, const RECT& rect, COLORREF color);

}  // namespace platform::gdi
