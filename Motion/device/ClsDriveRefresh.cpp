/*
 * Works out one display refresh from the sampled items and the state the caller passes in; between
 * calls it keeps nothing but constant tables. DriveRefresh serves the base layout and its A
 * variant, SeriesRefresh the four series with their own item layouts. Both settle the status text
 * by overwriting: the run mode writes it first, the warning and alarm items replace it, and the
 * paused text comes last. The program run state goes in, may be reset to 0, and comes out beside a
 * button state, so a caller must hand it back for the next refresh to continue from it.
 */
#include "ClsDriveRefresh.h"

#include <cmath>

#include "ClsItemRecords.h"
#include "ClsViewText.h"
#include "QVNumCast.h"

// The order matters, because DriveRefresh lets the last set flag decide. In the base list tags and
// texts rise together, so tag 14 gives text 258; the A list has text 320 there and adds tag 30.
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

// Tag 28 shares text 254 with alarm tag 10; only the suffix that DriveRefresh appends, text 293
// here and 130 there, tells the two apart.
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
    // Sampled hands over a held value even when it is not current, so its result, not v, decides
    // between the number and text 161.
    for (int i = 0; i < 5; ++i) {
        double v = 0;
        out.Labels[i] = values.Sampled(1 + i, &v) ? GeneralText(v) : text(161);
    }
    std::string s = text(126);
    double state = 0;
    const bool stateSampled = values.Sampled(0, &state);
    // Without a sample st is 0 too, so stateSampled is tested wherever an idle drive must be told
    // from an unknown one.
    const int st = stateSampled ? TruncOr<int>(state, 0) : 0; // a state beyond 32 bits holds no flags
    // In the A variant item 60 alone sets the busy flag, and inverted: 0 means busy. Without a
    // sample the flag passed in stays.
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
        // Run states 1 to 3 also survive here, because the button logic below decides whether they
        // end and needs to see them.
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
        // State 7 of the A variant leaves the run state alone; other unlisted states, negative
        // ones included, end it and keep text 126.
        default:
            if (in.VariantA && st == 7)
                s = text(323);
            else
                out.ProgRunState = 0;
            break;
        }
    }
    // Each set flag overwrites s, so the last one in the list wins. In the A variant an item
    // without a current sample writes text 161 in its turn, while the base layout skips it.
    const auto flags = [&](const std::vector<TDriveFlag>& list, int suffix) {
        for (const TDriveFlag& f : list) {
            double v = 0;
            if (!values.Sampled(f.Tag, &v)) {
                if (in.VariantA)
                    s = text(161);
                continue;
            }
            if (TruncOr<int64_t>(v, 0) != 0)
                s = text(f.Text) + " " + text(suffix);
        }
    };
    // Warnings go first so that a set alarm replaces their text.
    flags(DriveWarningFlags(in.VariantA), 293);
    flags(DriveAlarmFlags(in.VariantA), 130);

    // The A variant can't use DriveBusy here, since that comes from item 60; it takes the run from
    // item 0, with 7 counted as not running.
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
            // With run state 2 and no pending run, this refresh returns state 0 and leaves the
            // buttons unchanged; the next one, given that 0, reaches StopPressed. RunPending holds
            // the state while the samples still show the drive idle.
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

namespace {
// A value truncated toward zero to 32 bits (outside the range it saturates).
int Truncated(double v) {
    // A NaN is the one value unequal to itself. It and the two limits are handled before the cast,
    // as converting a double that does not fit an int is undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(std::trunc(v));
}

// The run-mode texts: (text, with the step number); text 0 means "idle, the run state may end".
struct TModeText {
    int Text;
    bool Step;
};
// The index is the run mode, which the caller must have checked to be 0 to 9. Equal modes differ
// by series: mode 3 is text 37 in CL, but text 127 with the step in MT. Both EC forms take the
// default table.
const TModeText* ModeTexts(TDriveSeries series) {
    static const TModeText ec[10] = {{126, false}, {36, false},  {37, false},  {128, false}, {129, false},
                                     {126, false}, {126, false}, {126, false}, {126, false}, {126, false}};
    static const TModeText cl[10] = {{126, false}, {127, true},  {36, false}, {37, false}, {21, true},
                                     {128, false}, {129, false}, {244, true}, {353, true}, {354, true}};
    static const TModeText mt[10] = {{126, false}, {37, false},  {36, false},  {127, true},  {128, false},
                                     {21, true},   {182, false}, {181, false}, {392, false}, {393, false}};
    switch (series) {
    case TDriveSeries::CL:
        return cl;
    case TDriveSeries::MT:
        return mt;
    default:
        return ec;
    }
}
} // namespace

TSeriesRefreshOut SeriesRefresh(const TItemRecords& values, const TSeriesRefreshIn& in,
                                const std::function<std::string(int)>& text) {
    const bool ec = in.Series == TDriveSeries::NuvAEC || in.Series == TDriveSeries::NuvEC;
    const bool mt = in.Series == TDriveSeries::MT;
    TSeriesRefreshOut out;
    out.DriveBusy = in.Busy;
    out.ProgRunState = in.ProgRunState;
    out.ServoOn = in.ServoOn;
    double v = 0;
    for (int i = 0; i < 4; ++i)
        out.Labels[i] = values.Sampled(1 + i, &v) ? GeneralText(v) : text(161);
    if (mt) {
        double a = 0, b = 0;
        const bool sa = values.Sampled(5, &a), sb = values.Sampled(6, &b);
        // One current sample is enough to show the pair; the other half is then its last held
        // value, which Sampled still fills in.
        out.Labels[4] = sa || sb ? GeneralText(a) + ", " + GeneralText(b) : text(161);
        double lo = 0, hi = 0;
        const bool sl = values.Sampled(121, &lo), sh = values.Sampled(122, &hi);
        if (sl || sh) {
            out.RangeShown = true;
            out.RangeHint = GeneralText(lo) + " ~ " + GeneralText(hi);
            out.RangeMin = Truncated(lo);
            out.RangeMax = Truncated(hi);
        }
        // Item 95 is inverted: 0 sets DriveBusy, which for MT means that motion is not permitted.
        if (values.Sampled(95, &v))
            out.DriveBusy = v == 0.0;
    } else {
        out.Labels[4] = values.Sampled(5, &v) ? GeneralText(v) : text(161);
    }

    const std::string step = ": " + std::to_string(in.CurStep);
    std::string s = text(126);
    if (values.Sampled(0, &v)) {
        const int r = Truncated(v);
        out.RunModeSampled = true;
        out.RunMode = r;
        // MT reports the run in Running because DriveBusy is already taken by item 95. CL mode 7
        // carries the paused text 244 and does not count as busy.
        if (mt)
            out.Running = r != 0;
        else if (in.Series == TDriveSeries::CL)
            out.DriveBusy = r != 0 && r != 7;
        else
            out.DriveBusy = r != 0;
        if (r >= 0 && r <= 9) {
            const TModeText& m = ModeTexts(in.Series)[r];
            s = text(m.Text) + (m.Step ? step : std::string());
            // Unlike DriveRefresh, mode 0 also ends run state 4. For CL with state 4, mode 7 leads
            // to PausePressed, while mode 0 gives state 0 and then StopPressed.
            if (!ec && r == 0 && (out.ProgRunState < 1 || out.ProgRunState > 3))
                out.ProgRunState = 0;
        } else if (!ec) {
            out.ProgRunState = 0;
        }
    }

    // The alarm items in ascending order: the last that applies decides.
    bool alarm = false;
    // A missing sample overwrites the text but leaves alarm as it was. Callers build alarmText
    // before the call, so a text number past the list throws even when the item is not set.
    const auto flag = [&](int item, const std::string& alarmText) {
        double x = 0;
        if (!values.Sampled(item, &x))
            s = text(161);
        else if (Truncated(x) != 0) {
            s = alarmText;
            alarm = true;
        }
    };
    switch (in.Series) {
    case TDriveSeries::NuvAEC:
    case TDriveSeries::NuvEC: {
        static const int a[] = {251, 252, 253, 254, 255, 256, 257, 258,
                                259, 260, 261, 262, 263, 264, 267, 360};
        static const int e[] = {251, 252, 253, 254, 255, 256, 257, 258, 259,
                                260, 261, 262, 263, 264, 267, 363, 364};
        const int* t = in.Series == TDriveSeries::NuvAEC ? a : e;
        // The counts must match the lengths of a and e. Item 22, at index 15, gives text 360 in
        // the A form and 363 in the other.
        const int n = in.Series == TDriveSeries::NuvAEC ? 16 : 17;
        for (int i = 0; i < n; ++i)
            flag(7 + i, text(t[i]) + " " + text(130));
        break;
    }
    case TDriveSeries::CL: {
        static const int t[] = {251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264,
                                265, 266, 267, 346, 268, 269, 270, 271, 254, 347, 348, 349, 350, 351};
        for (int i = 0; i < 28; ++i)
            flag(7 + i, text(t[i]));
        break;
    }
    case TDriveSeries::MT: {
        double c = 0;
        if (!values.Sampled(8, &c))
            s = text(161);
        else if (const int code = Truncated(c); code >= 1 && code <= 19) {
            s = text(code <= 17 ? 250 + code : code == 18 ? 381 : 400) + " " + text(293);
            alarm = true;
        }
        static const int t[] = {268, 269, 270, 271, 389, 390, 395, 399};
        for (int i = 0; i < 8; ++i)
            flag(9 + i, text(t[i]) + " " + text(293));
        break;
    }
    }

    if (mt && values.Sampled(43, &v))
        out.ServoOn = v != 0.0;

    // The EC forms skip this part, so their run state comes out as it went in and their buttons
    // stay unchanged.
    if (!ec) {
        // Without a sample of item 0, MT counts as stopped, since Running starts false, while CL
        // falls back on the Busy passed in.
        const bool running = mt ? out.Running : out.DriveBusy;
        if (!in.ProgPanelEnabled) {
            out.Buttons = TRunButtons::Disabled;
        } else if (running) {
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
        } else if (out.ProgRunState >= 1 && out.ProgRunState <= 3) {
            out.ProgRunState = 0;
        } else if (out.ProgRunState == 4) {
            out.Buttons = TRunButtons::PausePressed;
            // Text 161 from a missing sample does not set alarm, so the paused text replaces it.
            if (!alarm)
                s = text(244) + step;
        } else {
            out.Buttons = TRunButtons::StopPressed;
        }
    }
    out.Status = s;
    return out;
}
