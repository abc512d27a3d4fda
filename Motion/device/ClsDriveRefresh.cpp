#include "ClsDriveRefresh.h"

#include <cmath>

#include "ClsItemRecords.h"
#include "ClsViewText.h"

const std::vector<TDriveFlag>& DriveAlarmFlags(bool variantA) {
    static const std::vector<TDriveFlag> base = [] {
        std::vector<TDriveFlag> f;
        for (int i = 0; i < 17; ++i)
            f.push_back({7 + i, 251 + i});
        return f;
    }();
    static const std::vector<TDriveFlag> a = {
        {7, 251},  {8, 252},  {9, 253},  {10, 254}, {11, 255}, {12, 256}, {13, 257}, {14, 320}, {15, 321},
        {16, 259}, {17, 260}, {18, 262}, {19, 263}, {20, 264}, {21, 265}, {22, 266}, {23, 267}, {30, 360}};
    return variantA ? a : base;
}

const std::vector<TDriveFlag>& DriveWarningFlags(bool variantA) {
    static const std::vector<TDriveFlag> base = {{24, 268}, {25, 269}, {26, 270}, {27, 271}, {28, 254}};
    static const std::vector<TDriveFlag> a = {{24, 268}, {25, 269}, {26, 270},
                                              {27, 271}, {28, 254}, {29, 362}};
    return variantA ? a : base;
}

TDriveRefreshOut DriveRefresh(const TItemRecords& values, const TDriveRefreshIn& in,
                              const std::function<std::string(int)>& text) {
    TDriveRefreshOut out;
    out.DriveBusy = in.DriveBusy;
    out.ProgRunState = in.ProgRunState;
    for (int i = 0; i < 5; ++i) {
        double v = 0;
        out.Labels[i] = values.Sampled(1 + i, &v) ? GeneralText(v) : text(161);
    }
    std::string s = text(126);
    double state = 0;
    const bool stateSampled = values.Sampled(0, &state);
    const int st = stateSampled ? int(std::trunc(state)) : 0;
    if (in.VariantA) {
        double inpos = 0;
        if (values.Sampled(60, &inpos))
            out.DriveBusy = inpos == 0.0;
    } else if (stateSampled) {
        out.DriveBusy = st != 0;
    }
    if (stateSampled) {
        const std::string step = std::to_string(in.RunStep);
        switch (st) {
        case 0:
            // A paused program (4) rests with its step: the pause stays until a run or a stop.
            if (out.ProgRunState < 1 || out.ProgRunState > 4)
                out.ProgRunState = 0;
            break;
        case 1:
            s = text(127) + ": " + step;
            break;
        case 2:
            s = text(36);
            break;
        case 3:
            s = text(37);
            break;
        case 4:
            s = text(21) + ": " + step;
            break;
        case 5:
            s = text(128);
            break;
        case 6:
            s = text(129);
            break;
        default:
            if (in.VariantA && st == 7)
                s = text(323);
            else
                out.ProgRunState = 0;
            break;
        }
    }
    const auto flags = [&](const std::vector<TDriveFlag>& list, int suffix) {
        for (const TDriveFlag& f : list) {
            double v = 0;
            if (!values.Sampled(f.Tag, &v)) {
                if (in.VariantA)
                    s = text(161);
                continue;
            }
            if (int(std::trunc(v)) != 0)
                s = text(f.Text) + " " + text(suffix);
        }
    };
    flags(DriveWarningFlags(in.VariantA), 293);
    flags(DriveAlarmFlags(in.VariantA), 130);

    const bool running = in.VariantA ? (stateSampled && st != 0 && st != 7) : out.DriveBusy;
    if (in.StepControlsEnabled && running) {
        switch (out.ProgRunState) {
        case 1:
            out.Buttons = TRunButtons::StepPressed;
            break;
        case 2:
            out.Buttons = TRunButtons::RunPressed;
            break;
        case 3:
            out.Buttons = TRunButtons::SeqPressed;
            break;
        default:
            break;
        }
    } else if (in.StepControlsEnabled) {
        if (out.ProgRunState >= 1 && out.ProgRunState <= 3) {
            if (!in.RunPending)
                out.ProgRunState = 0;
        } else if (out.ProgRunState == 4) {
            out.Buttons = TRunButtons::PausePressed;
            s = text(244) + ": " + std::to_string(in.RunStep);
        } else {
            out.Buttons = TRunButtons::StopPressed;
        }
    } else {
        out.Buttons = TRunButtons::Disabled;
    }
    out.Status = s;
    return out;
}
