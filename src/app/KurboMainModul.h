#pragma once
#include "base/Ausschnitt.h"
#include "render/RowScheme.h"
#include "view/Verlauf.h"

#include <cstdint>
#include <vector>

namespace kurbo {

// The pending parameter set the parameter dialog shows and edits: a region and a depth.
struct ParaSet {
    double RealMin = 0.0;
    double RealMax = 0.0;
    double ImagMin = 0.0;
    double ImagMax = 0.0;
    std::int32_t Rechentiefe = 0;
};

// The one set of state that all parts of the program share. Everything here is plain data:
// the operations that change it live with the parts that own them, and each test can start
// from a fresh object. Nothing of it is stored between runs.
struct KurboMainModul {
    // The region shown. ImagMax and the real extent are authoritative; every render rewrites
    // ImagMin from the picture's size so that pixels are square.
    double RealMin = -2.0;
    double RealMax = 1.2;
    double ImagMin = -1.25;
    double ImagMax = 1.25;

    std::int32_t Rechentiefe = 100;
    std::int32_t FarbOffset = 3;
    std::int32_t FarbGlaettung = 10;
    // Colour class of the display (2, 16, 256 or 32768), detected at start-up.
    std::int32_t ColorDepth = 0;

    // Flags through which commands and the renderer signal each other.
    bool CalcRunning = false;
    bool CalcStopRequest = false;
    bool CalcStartRequest = false;
    bool FillWindow = false;
    bool RubberActive = false;
    bool ParaFormFirstShow = false;
    bool ParaFormSetFocus = false;

    ParaSet ParaNeu;
    Ausschnitt OriginalAusschnitt;
    view::Verlauf Verlauf;
    std::int32_t VerlaufTop = 0;

    // Working state of a render.
    double PunktReal = 0.0;
    double PunktImag = 0.0;
    double NextCheck = 0.0; // seconds on the monotonic clock after which the next check acts
    std::int32_t ZeilenZaehler = 0;
    render::RowBuffers Zeilen; // ZeileAlt, ZeileMitte, ZeileNeu
    std::vector<std::uint32_t> FarbTabelle;

    Ausschnitt ausschnitt() const { return {RealMin, RealMax, ImagMin, ImagMax}; }
    void setAusschnitt(const Ausschnitt& a) {
        RealMin = a.RealMin;
        RealMax = a.RealMax;
        ImagMin = a.ImagMin;
        ImagMax = a.ImagMax;
    }
};

// How a command that changes what is shown asks for a new picture.
enum class FillMode { KeepWindow, FitToRegion };

// The restart request every such command ends with: stop a running render at its next
// check, request the next one and, for some commands, let it fill the window as it is.
inline void RestartRequest(KurboMainModul& s, FillMode fill) {
    if (s.CalcRunning)
        s.CalcStopRequest = true;
    s.CalcStartRequest = true;
    if (fill == FillMode::KeepWindow)
        s.FillWindow = true;
}

} // namespace kurbo
