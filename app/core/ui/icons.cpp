/*
 * Turns icon names into SVG markup, pixmaps and QIcons. The drawings are SVG fragments on a 24 by
 * 24 grid: zelvIconSvg() finds the one for a name and wraps it in a shared svg element,
 * zelvIconPixmap() puts in the colour and renders it for a size and scale, and zelvIcon() gathers
 * two scales. An unknown name travels through these steps as an empty result, not as an error.
 * Rendered pixmaps stay in a static map without a lock, so rendering belongs on the GUI thread, as
 * QPixmap does. zelvGlyphIcon() only maps code points to names.
 */
#include "core/ui/icons.h"

#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <string>
#include <tuple>

namespace zelvori {

namespace {

// Navigation and shell icons, keyed by the names the screens use.
const char* shellIconBody(std::string_view name) {
    // Each body holds shapes only; colour, stroke width and the missing fill come from the svg
    // element that zelvIconSvg() puts around it. The visible area runs from 0 to 24 with y
    // pointing down: in "menu", M4 7h16 is a line from x 4 to x 20 at height 7. A segment of
    // almost no length, such as h.01 in "list", shows as a round dot because the line caps are
    // round. The raw strings end at the first closing parenthesis followed by a quote, so a body
    // must not contain that pair.
    static const std::pair<std::string_view, const char*> icons[] = {
        {"dashboard", R"(<rect x="3" y="3" width="8" height="10" rx="1"/><rect x="13" y="3" width="8" height="6" rx="1"/><rect x="13" y="11" width="8" height="10" rx="1"/><rect x="3" y="15" width="8" height="6" rx="1"/>)"},
        {"pets", R"(<circle cx="5.5" cy="10" r="2"/><circle cx="9" cy="5.5" r="2"/><circle cx="15" cy="5.5" r="2"/><circle cx="18.5" cy="10" r="2"/><path d="M12 12c-3 0-6 4.5-6 6.5S8 21 12 19.5 18 21 18 18.5 15 12 12 12z"/>)"},
        {"run", R"(<circle cx="14" cy="4.5" r="2"/><path d="M6 20l3.5-5 3 2 1-5 3 3h3M9 11l2.5-3.5 3.5 1.5M4.5 13.5l3-1"/>)"},
        {"home_work", R"(<path d="M3 11l7-6 7 6v9H3zM8 20v-5h4v5M17 8V4h4v16h-4"/>)"},
        {"menu", R"(<path d="M4 7h16M4 12h16M4 17h16"/>)"},
        {"sync", R"(<path d="M4 12a8 8 0 0 1 14-5.3M20 12a8 8 0 0 1-14 5.3M18 3v4h-4M6 21v-4h4"/>)"},
        {"pause", R"(<path d="M9 5v14M15 5v14"/>)"},
        {"signal_off", R"(<path d="M12 20v.5M8.5 16.5a5 5 0 0 1 7 0M5 13a10 10 0 0 1 6-2.9M15.5 10.6A10 10 0 0 1 19 13M2 9.5a14 14 0 0 1 5-2.9M3 3l18 18"/>)"},
        {"cloud_off", R"(<path d="M3 3l18 18M8 8a5 5 0 0 0-1 10h10M12 6a6 6 0 0 1 6.5 5A4 4 0 0 1 20 17.5"/>)"},
        {"cloud_done", R"(<path d="M7 19a5 5 0 0 1-.5-10A6 6 0 0 1 18 10a4.5 4.5 0 0 1-1 9z"/><path d="M9 14l2 2 4-4"/>)"},
        {"error", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v6M12 16.5v.5"/>)"},
        {"warning", R"(<path d="M12 3L2 20h20z"/><path d="M12 10v4M12 17v.5"/>)"},
        {"build", R"(<path d="M14.5 6.5a4 4 0 0 1 5-5l-2.5 2.5 1 2 2 1 2.5-2.5a4 4 0 0 1-5 5L7 20a2 2 0 0 1-3-3z"/>)"},
        {"warehouse", R"(<path d="M3 21V8l9-5 9 5v13M7 21v-9h10v9M7 15h10M7 18h10"/>)"},
        {"flag", R"(<path d="M5 21V4M5 4h11l-2 4 2 4H5"/>)"},
        {"breeding", R"(<path d="M12 20s-7-4.5-7-9.5A3.5 3.5 0 0 1 12 8a3.5 3.5 0 0 1 7 2.5c0 5-7 9.5-7 9.5z"/><circle cx="12" cy="4" r="1.5"/>)"},
        {"event", R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4M14 14h3v3h-3z"/>)"},
        {"groups", R"(<circle cx="12" cy="8" r="3"/><circle cx="5" cy="10" r="2"/><circle cx="19" cy="10" r="2"/><path d="M6 20a6 6 0 0 1 12 0M1.5 18a3.5 3.5 0 0 1 4-3M22.5 18a3.5 3.5 0 0 0-4-3"/>)"},
        {"checklist", R"(<path d="M3 6l2 2 3-3M3 14l2 2 3-3M11 7h10M11 15h10"/>)"},
        {"sos", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v10M7 12h10"/>)"},
        {"chat", R"(<path d="M4 5h16v11H9l-5 4z"/><path d="M8 9h8M8 12h5"/>)"},
        {"swap", R"(<path d="M4 8h15l-4-4M20 16H5l4 4"/>)"},
        {"contact_phone", R"(<rect x="2" y="4" width="20" height="16" rx="2"/><circle cx="8" cy="10" r="2"/><path d="M4.5 16a3.5 3.5 0 0 1 7 0M14 9h5M14 13h4"/>)"},
        {"bar_chart", R"(<path d="M4 20h16M7 16v-5M12 16V6M17 16v-8"/>)"},
        {"history", R"(<path d="M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 7v5l3 3"/>)"},
        {"restart", R"(<path d="M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5"/>)"},
        {"spa", R"(<path d="M12 21c-5 0-9-3-9-8 3 0 6 1.5 9 5 3-3.5 6-5 9-5 0 5-4 8-9 8zM12 18c-2-3-2-8 0-13 2 5 2 10 0 13z"/>)"},
        {"help", R"(<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.4-1 1-1 1.7v.5M12 17v.5"/>)"},
        {"settings", R"(<circle cx="12" cy="12" r="3"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1"/>)"},
        {"account", R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="10" r="3"/><path d="M6.5 18.5a6 6 0 0 1 11 0"/>)"},
        {"fingerprint", R"(<path d="M6 10a6 6 0 0 1 12 0v3M9 21c1-2 1.5-4.5 1.5-8a1.5 1.5 0 0 1 3 0c0 3-.5 6-1.5 8M15 20c.7-1.7 1-3.5 1-6M6 14c0 2-.5 3.5-1.5 5"/>)"},
        {"person_remove", R"(<circle cx="9" cy="8" r="3.5"/><path d="M2 20a7 7 0 0 1 14 0M16 11h6"/>)"},
        {"logout", R"(<path d="M10 4H5v16h5M15 8l4 4-4 4M19 12H9"/>)"},
        {"sweep", R"(<path d="M14 3l-4 9M6 12h8l1 9H5zM8 16v5M11 16v5M17 14h4M18 18h3M16 10h4"/>)"},
        {"chevron", R"(<path d="M9 5l7 7-7 7"/>)"},
        {"qr_code_scanner", R"(<path d="M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5M3 12h18M7 7h3v3H7zM14 14h3v3h-3z"/>)"},
        {"back", R"(<path d="M20 12H5M11 6l-6 6 6 6"/>)"},
        {"translate", R"(<path d="M3 5h10M8 3v2M5 5c1 4 4 7 7 8M11 5c-1 4-4 7-7 8M13 21l4-10 4 10M14.5 17h5"/>)"},
        {"system_update", R"(<rect x="6" y="2" width="12" height="20" rx="2"/><path d="M12 7v8M9 12l3 3 3-3"/>)"},
        {"location", R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="7"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3"/>)"},
        {"location_off", R"(<path d="M9.5 9.6A3 3 0 0 0 14.4 14.5M12 5a7 7 0 0 1 7 7 7 7 0 0 1-1 3.6M16.9 16.9A7 7 0 0 1 7.1 7.1M12 2v3M12 19v3M2 12h3M19 12h3M3 3l18 18"/>)"},
        {"copy", R"(<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V5a1 1 0 0 0-1-1H5a1 1 0 0 0-1 1v10a1 1 0 0 0 1 1h3"/>)"},
        {"rocket", R"(<path d="M12 15l-3-3c1.5-5 5-8 11-9-1 6-4 9.5-9 11zM9 12H5l3-4h4M12 15v4l4-3v-4M6 16c-2 1-2.5 3-2.5 4.5C5 20.5 7 20 8 18"/>)"},
        {"date_range", R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4M7 14h2M11 14h2M15 14h2M7 17h2M11 17h2"/>)"},
        {"alt_route", R"(<path d="M12 21v-7L6 8M6 3v5h5M18 3v5h-5M18 8l-4 4"/>)"},
        {"my_location", R"(<circle cx="12" cy="12" r="7"/><circle cx="12" cy="12" r="2.5"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3"/>)"},
        {"flight", R"(<path d="M10 21l2-1 2 1v-2l-1.5-1.5V13l8.5 3v-2l-8.5-5V4.5a1.5 1.5 0 0 0-3 0V9L1 14v2l8.5-3v4.5L8 19z"/>)"},
        {"medical", R"(<rect x="3" y="7" width="18" height="13" rx="2"/><path d="M9 7V4h6v3M12 10.5v6M9 13.5h6"/>)"},
        {"task_alt", R"(<path d="M21 11.5V12a9 9 0 1 1-5.3-8.2M8 11l3 3 9-9"/>)"},
        {"inventory", R"(<path d="M3 4h18v4H3zM5 8v12h14V8M10 12h4"/>)"},
        {"restaurant", R"(<path d="M7 3v18M4 3v5a3 3 0 0 0 6 0V3M17 21V3c-2.5 1-4 3.5-4 7v3h4"/>)"},
        {"medication", R"(<rect x="6" y="8" width="12" height="13" rx="2"/><path d="M5 3h14v5H5zM12 11.5v6M9 14.5h6"/>)"},
        {"skate", R"(<path d="M5 4h5v7l8 2a2 2 0 0 1 2 2v2H5zM3 20h18M8 17v3M17 17v3"/>)"},
        {"category", R"(<path d="M12 3l4.5 7h-9z"/><circle cx="17" cy="17" r="3.5"/><rect x="3.5" y="13.5" width="7" height="7"/>)"},
        {"link", R"(<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>)"},
        {"contacts", R"(<rect x="4" y="3" width="16" height="18" rx="2"/><circle cx="12" cy="10" r="2.5"/><path d="M8 17a4 4 0 0 1 8 0M2 7h2M2 12h2M2 17h2"/>)"},
        {"local_florist", R"(<circle cx="12" cy="8" r="2.5"/><path d="M12 5.5a3 3 0 1 1 2.5 1.5M9.5 7a3 3 0 1 1 2.5-1.5M12 21a8 8 0 0 0 8-8 8 8 0 0 0-8 8 8 8 0 0 0-8-8 8 8 0 0 0 8 8z"/>)"},
        {"smartphone", R"(<rect x="6" y="2" width="12" height="20" rx="2"/><path d="M11 18h2"/>)"},
        {"visibility", R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"},
        {"visibility_off", R"(<path d="M3 3l18 18M10.6 5.1A10 10 0 0 1 12 5c6.5 0 10 7 10 7a17 17 0 0 1-3.2 4.2M6.6 6.6A17 17 0 0 0 2 12s3.5 7 10 7a9.7 9.7 0 0 0 5.4-1.6M9.9 9.9a3 3 0 0 0 4.2 4.2"/>)"},
        {"verified", R"(<path d="M12 2l2.4 2.1 3.2-.3.8 3.1 2.8 1.6-1.2 3 1.2 3-2.8 1.6-.8 3.1-3.2-.3L12 22l-2.4-2.1-3.2.3-.8-3.1L2.8 15.5l1.2-3-1.2-3 2.8-1.6.8-3.1 3.2.3z"/><path d="M8.5 12l2.5 2.5 4.5-5"/>)"},
        {"description", R"(<path d="M6 2h8l5 5v15H6zM14 2v5h5M9 13h7M9 17h7"/>)"},
        // Line-up graphic and editors.
        {"award", R"(<circle cx="12" cy="9" r="6"/><path d="M8.5 14l-1.5 8 5-3 5 3-1.5-8"/>)"},
        {"navigation", R"(<path d="M12 2l7 19-7-4-7 4z"/>)"},
        {"gear", R"(<circle cx="12" cy="12" r="3"/><path d="M12 2l1.8 2.6 3.1-.8.4 3.2 2.9 1.4-1.4 2.9 1.4 2.9-2.9 1.4-.4 3.2-3.1-.8L12 22l-1.8-2.6-3.1.8-.4-3.2-2.9-1.4 1.4-2.9-1.4-2.9 2.9-1.4.4-3.2 3.1.8z"/>)"},
        {"add", R"(<path d="M12 5v14M5 12h14"/>)"},
        {"add_circle", R"(<circle cx="12" cy="12" r="9"/><path d="M12 8v8M8 12h8"/>)"},
        {"remove_circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12h8"/>)"},
        {"move", R"(<path d="M12 3v18M3 12h18M9 6l3-3 3 3M9 18l3 3 3-3M6 9l-3 3 3 3M18 9l3 3-3 3"/>)"},
        {"tree", R"(<rect x="9" y="2" width="6" height="5" rx="1"/><rect x="3" y="17" width="6" height="5" rx="1"/><rect x="15" y="17" width="6" height="5" rx="1"/><path d="M12 7v5M6 17v-5h12v5"/>)"},
        {"list", R"(<path d="M9 6h12M9 12h12M9 18h12M4 6h.01M4 12h.01M4 18h.01"/>)"},
        {"edit", R"(<path d="M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4"/>)"},
        {"team_dogs", R"(<path d="M12 2v20M8 21h8"/><circle cx="6.5" cy="5.5" r="2.5"/><circle cx="17.5" cy="5.5" r="2.5"/><circle cx="6.5" cy="13" r="2.5"/><circle cx="17.5" cy="13" r="2.5"/>)"},
        // Plan cards.
        {"play", R"(<path d="M7 4.5v15l12-7.5z"/>)"},
        {"print", R"(<path d="M7 9V3h10v6M7 17H4v-7a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v7h-3M7 14h10v7H7z"/>)"},
        {"download", R"(<path d="M12 4v11M7 10l5 5 5-5M5 20h14"/>)"},
        {"cloud", R"(<path d="M7 19a5 5 0 0 1-.5-10A6 6 0 0 1 18 10a4.5 4.5 0 0 1-1 9z"/>)"},
        {"check_circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l3 3 5-6"/>)"},
        // Vehicles of the equipment register, drawn in place of the icon-font glyphs.
        {"sled", R"(<path d="M2 19h16.5a3 3 0 0 0 3-3M5 14h13M7 14v5M12 14v5M17 14v5M5 14V6h2.5"/>)"},
        {"cart", R"(<circle cx="6" cy="17" r="3"/><circle cx="18" cy="17" r="3"/><path d="M6 17l4.5-7H17l1 7M10.5 10V5H8M17 10h4.5"/>)"},
        {"atv", R"(<circle cx="6" cy="17.5" r="3"/><circle cx="18" cy="17.5" r="3"/><path d="M2.5 14.5l1.5-3h16l1.5 3M9 11.5V9h5M15.5 11.5L17 6.5h2.5"/>)"},
        // Run analysis cards and figures.
        {"map", R"(<path d="M9 4L3 6v14l6-2 6 2 6-2V4l-6 2zM9 4v14M15 6v14"/>)"},
        {"speed", R"(<path d="M4.5 18a9 9 0 1 1 15 0"/><path d="M12 14l4-5"/><circle cx="12" cy="14" r="1.5"/>)"},
        {"terrain", R"(<path d="M2 20l7-11 4 6 3-4 6 9z"/>)"},
        {"trophy", R"(<path d="M8 4h8v6a4 4 0 0 1-8 0zM8 6H4v1a4 4 0 0 0 4 4M16 6h4v1a4 4 0 0 1-4 4M12 14v4M8 21h8M9 18h6"/>)"},
        {"sunny", R"(<circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M2 12h2M20 12h2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4"/>)"},
        {"straighten", R"(<rect x="2" y="8" width="20" height="8" rx="1"/><path d="M6 8v3M10 8v4M14 8v3M18 8v4"/>)"},
        {"timer", R"(<circle cx="12" cy="13" r="8"/><path d="M12 9v4l2.5 2.5M9 2h6M12 2v3"/>)"},
        {"note", R"(<path d="M5 3h14v12l-6 6H5zM13 21v-6h6M8 8h8M8 12h5"/>)"},
        {"person", R"(<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>)"},
        {"person_add", R"(<circle cx="9" cy="8" r="3.5"/><path d="M2 20a7 7 0 0 1 14 0M19 8v6M16 11h6"/>)"},
        {"key", R"(<circle cx="7.5" cy="15.5" r="4.5"/><path d="M10.7 12.3L20 3M16 7l3 3M14 9l2 2"/>)"},
        {"cake", R"(<path d="M4 21h16v-8H4zM4 16c2 1.5 4 1.5 6 0s4-1.5 6 0 3 1 4 0M12 13V9M12 3.5c1 1 1.5 2 0 3-1.5-1-1-2 0-3z"/>)"},
        {"camera", R"(<path d="M3 8h4l2-3h6l2 3h4v12H3z"/><circle cx="12" cy="13.5" r="3.5"/>)"},
        {"event_busy", R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4M9.5 13.5l5 5M14.5 13.5l-5 5"/>)"},
        {"check_circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l3 3 5-6"/>)"},
        {"hourglass", R"(<path d="M6 3h12M6 21h12M7 3c0 5 10 5 10 9s-10 4-10 9M17 3c0 5-10 5-10 9s10 4 10 9"/>)"},
        {"no_entry", R"(<circle cx="12" cy="12" r="9"/><path d="M7 12h10"/>)"},
        {"forward", R"(<path d="M4 12h15M13 6l6 6-6 6"/>)"},
    };
    // Goes through the table in order and returns at the first equal name, so the earlier of two
    // entries with one name is the one drawn. The returned pointer is to a string literal and
    // stays valid for the whole run.
    for (const auto& [key, body] : icons)
        if (key == name) return body;
    return nullptr;
}

}  // namespace

// Each name returned here needs a drawing in the table above: GlyphText::richText() draws it as an
// image and turns to the icon font when the result is empty or no image comes back. 0xE904 lies
// between the listed values and gives the empty view, so it is left to the font.
std::string_view zelvGlyphIcon(char32_t codePoint) {
    switch (codePoint) {
    case 0xE902: return "cart";
    case 0xE903: return "sled";
    case 0xE905: return "atv";
    default: return {};
    }
}

QByteArray zelvIconSvg(std::string_view name) {
    const char* body = nullptr;
    // These names are compared before the table is searched, so an entry added there under one of
    // them would not be reached.
    if (name == "search") body = R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>)";
    else if (name == "phone")
        body = R"(<path d="M5 3h4l2 5-2.5 1.5a11 11 0 0 0 6 6L16 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z"/>)";
    else if (name == "mail") body = R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/>)";
    else if (name == "close") body = R"(<path d="M6 6l12 12M18 6L6 18"/>)";
    else if (name == "delete") body = R"(<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6"/>)";
    else if (name == "check") body = R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)";
    else if (name == "info") body = R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.5"/>)";
    if (!body) body = shellIconBody(name);
    // An svg element without shapes would render as a blank picture, and zelvIconPixmap() could
    // not tell an unknown name from a real icon. The empty array makes the difference visible.
    if (!body) return {};
    // The viewBox makes the drawing independent of the output size, and the stroke scales with it:
    // at 16 px one unit is 16/24 px, so the stroke of 2 units is about 1.3 px wide, and at 48 px
    // it is 4 px. With fill set to none, closed shapes such as rect and circle show as outlines.
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)") +
           body + "</svg>";
}

// `size` is the edge length in logical pixels and `dpr` the number of device pixels for each of
// them. Both must be positive, as a pixmap without an area cannot be painted on.
QPixmap zelvIconPixmap(std::string_view name, const QColor& color, int size, qreal dpr) {
    // Drawn once per name, colour, size and scale: pages ask for the same few icons every time they are built.
    static std::map<std::tuple<std::string, QRgb, int, int>, QPixmap, std::less<>> drawn;
    // The scale goes into the key as whole hundredths, so 1.25 becomes 125 and a value such as
    // 1.2500001 finds the same entry. The name is copied into a string because the key in the map
    // can outlive the text behind the caller's view.
    const auto key = std::make_tuple(std::string(name), color.rgba(), size, qRound(dpr * 100));
    // The copy handed out shares its pixel data with the cached one; a caller that paints on it
    // gets its own data first, so the cache entry keeps its look.
    if (auto it = drawn.find(key); it != drawn.end()) return it->second;
    QByteArray svg = zelvIconSvg(name);
    if (svg.isEmpty()) return {};
    // Has to happen before the renderer is built, since its constructor parses the markup. name()
    // gives the #rrggbb form, for instance #ff0000 for red.
    svg.replace("currentColor", color.name().toLatin1());
    QSvgRenderer renderer(svg);
    // Sized in device pixels: 20 at a scale of 1.5 gives 30 by 30. Fractions are rounded, so 18 at
    // 1.25 is 22.5 and becomes 23.
    QPixmap pm(QSize(size, size) * dpr);
    // A new pixmap starts with undefined content, which would show between the strokes.
    pm.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed and copied into the cache; a
        // pixmap should not be copied while it is being painted on.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    // Set only after painting: until here the pixmap of the example counts as 30 by 30 plain
    // pixels and the renderer fills them all. From now on the same pixels are shown as 20 by 20
    // logical ones.
    pm.setDevicePixelRatio(dpr);
    // Bounds the memory: once 512 entries are stored nothing is added or removed, so looks already
    // stored stay quick and further ones are drawn anew on each call.
    if (drawn.size() < 512) drawn.emplace(key, pm);
    return pm;
}

QIcon zelvIcon(std::string_view name, const QColor& color, int size) {
    QIcon icon;
    // Supplies normal and double density, for a size of 24 as 24 and 48 device pixels. Qt picks
    // the fitting one when it paints, so one icon can serve screens of different scale.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm = zelvIconPixmap(name, color, size, dpr);
        // For an unknown name both pixmaps are null, and the caller gets an icon whose isNull() is
        // true.
        if (!pm.isNull()) icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace zelvori
