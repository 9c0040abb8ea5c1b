/*
 * Maps the CaptureType number to a fixed row of grab method and switches; a number outside 0 to 3
 * grabs the desktop with the switches off.
 */
#include "capture/CaptureType.h"

namespace qm {

CaptureTypeInfo captureTypeInfo(int captureType)
{
    switch (captureType) {
    case 0: return {GrabMethod::DesktopWindow, true, false, true};
    case 1: return {GrabMethod::ScreenArea, true, false, true};
    case 2: return {GrabMethod::ScreenArea, false, true, false};
    case 3: return {GrabMethod::ScreenArea, true, false, false};
    default: return {GrabMethod::DesktopWindow, false, false, false};
    }
}

}  // namespace qm
