/*
 * Builds the host's default state document, reads a document's `updatedAt` stamp, applies the
 * stamp ordering rule and checks that a document has the shape the page needs before it can be
 * shown. `document_stamp` feeds both `accepts_update` and `store_document`, so an accepted
 * document and its stored stamp always come from the same value. `page_can_use` looks only at the
 * members the page reads and ignores everything else. `store_document` freezes an accepted
 * document as compact text together with its stamp.
 */
#include "local_server/state_document.hpp"

#include "local_server/ascii_text.hpp"
#include "local_server/json_text.hpp"

namespace quenlark {

using nlohmann::json;

namespace {

// Integers are built unsigned, as the reader makes them from the file, so that the document in
// memory and the document read back are the same value.
json whole(std::uint64_t n) { return json(n); }

// One board widget entry; the board lists widgets in the order `default_state` gives them.
json widget(const char* id, bool visible) { return json{{"id", id}, {"visible", visible}}; }

}  // namespace

json default_state() {
  // A fresh session is idle and untracked, with every phase time null and every counter at 0.
  json session = {
      {"phase", "idle"},
      {"tracking", false},
      {"intervalCompleted", false},
      {"phaseStartedAt", nullptr},
      {"phaseEndsAt", nullptr},
      {"pausedRemainingSeconds", nullptr},
      {"pauseReason", nullptr},
      {"lastCheckpointAt", whole(0)},
      {"sessionSeconds", whole(0)},
      {"todaySeconds", whole(0)},
      {"offstreamTodaySeconds", whole(0)},
      {"totalSeconds", whole(0)},
      {"dayKey", ""},
      {"dailySeconds", json::object()},
  };
  // Maps each metric slot to what it counts; slots metric4 to metric7 match the widgets that start
  // hidden below.
  json metric_kinds = {
      {"session", "session"}, {"today", "today"},  {"streaks", "streaks"}, {"metric4", "week"},
      {"metric5", "month"},   {"metric6", "year"}, {"metric7", "total"},
  };
  json messages = {
      {"study", "集中しています。コメントは休憩中に読みます。"},
      {"paused", "少し会話しています。学習タイマーは一時停止中です。"},
      {"break", "休憩中です。コメントを読んでいます。"},
      {"idle", "まもなく学習を始めます。"},
  };
  json widgets = json::array({
      widget("state", true),
      widget("timer", true),
      widget("message", true),
      widget("offstream", true),
      widget("note", true),
      widget("session", true),
      widget("today", true),
      widget("streaks", true),
      widget("metric4", false),
      widget("metric5", false),
      widget("metric6", false),
      widget("metric7", false),
  });
  // The single default streak item: a counter starting at 0.
  json streaks = json::array({json{
      {"id", "workout"},
      {"name", "筋トレ"},
      {"kind", "count"},
      {"count", whole(0)},
      {"unit", "回"},
      {"visible", true},
  }});
  // The seconds and minutes forms agree: 1800 s is 30 × 60 and 600 s is 10 × 60.
  // `defaultStreakVersion` is 2, so `page_can_use` does not demand a streaks list from this
  // document.
  json settings = {
      {"studyDurationSeconds", whole(1800)},
      {"breakDurationSeconds", whole(600)},
      {"studyMinutes", whole(30)},
      {"breakMinutes", whole(10)},
      {"autoCycleEnabled", true},
      {"completionSoundEnabled", true},
      {"completionSound", "chime"},
      {"autoPauseVoiceEnabled", false},
      {"autoPauseVoiceSeconds", whole(2)},
      {"speechLanguage", "ja"},
      {"language", "ja"},
      {"layout", "horizontal"},
      {"boardFont", "sans"},
      {"colorPreset", "dark"},
      {"background", "#000000"},
      {"backgroundOpacity", 0.62},
      {"textColor", "#ffffff"},
      {"textOpacity", 1.0},
      {"secondaryTextColor", "#ffffff"},
      {"secondaryTextOpacity", 0.78},
      {"secondaryTextDefaultVersion", whole(2)},
      {"boardAppearanceDefaultVersion", whole(2)},
      {"defaultStreakVersion", whole(2)},
      {"showMetricSeconds", false},
      {"note", ""},
      {"metricKinds", metric_kinds},
      {"messages", messages},
      {"widgets", widgets},
      {"streaks", streaks},
  };
  // Stamp 0 makes `accepts_update` take any incoming document, so the page's first save always
  // replaces the default.
  return json{
      {"version", whole(1)},
      {"updatedAt", whole(0)},
      {"session", session},
      {"settings", settings},
  };
}

std::optional<std::uint64_t> document_stamp(const json& document) {
  // A non-object, such as an array or a bare number, has no stamp.
  if (!document.is_object()) return std::nullopt;
  auto it = document.find("updatedAt");
  // Only an unsigned integer kind was written without minus, fraction or exponent ("-0" reads as
  // a signed integer, "1e3" and "1.0" as floats).
  if (it == document.end() || !it->is_number_unsigned()) return std::nullopt;
  // The value is read as an unsigned integer, so no float rounding enters the stamp.
  return it->get<std::uint64_t>();
}

bool accepts_update(std::uint64_t stored_stamp, std::optional<std::uint64_t> incoming_stamp) {
  // A stored stamp of 0 accepts even an incoming document without a stamp.
  if (stored_stamp == 0) return true;
  // Example: with 5 stored, incoming 5 or none is refused and incoming 6 is accepted.
  return incoming_stamp && *incoming_stamp > stored_stamp;
}

namespace {

const json* member(const json& object, const char* name) {
  auto it = object.find(name);
  // The pointer refers into `object` and is valid only while that object is unchanged.
  return it == object.end() ? nullptr : &*it;
}

// Present and not null, as the page reads "absent".
const json* present(const json& object, const char* name) {
  const json* value = member(object, name);
  // A member that is present but null counts as absent.
  return value && !value->is_null() ? value : nullptr;
}

bool is_object(const json* value) { return value && value->is_object(); }
bool is_array(const json* value) { return value && value->is_array(); }
bool is_string(const json* value) { return value && value->is_string(); }

// The page reads a version marker that is not a number as 1.
double marker(const json& settings, const char* name) {
  const json* value = member(settings, name);
  // Example: a string such as "2" is not a number, so it reads as 1.0 and counts as below 2.
  return value && value->is_number() ? value->get<double>() : 1.0;
}

bool is_black(const json& colour) {
  // Only the six-digit form matches, in any letter case; "#000" is not treated as black.
  return colour.is_string() &&
         equals_ignoring_case(colour.get_ref<const std::string&>(), "#000000");
}

}  // namespace

bool page_can_use(const json& document) {
  if (!document.is_object()) return false;
  const json* session = member(document, "session");
  const json* settings_member = member(document, "settings");
  if (!is_object(session) || !is_object(settings_member)) return false;
  const json& settings = *settings_member;
  const json* messages = member(settings, "messages");
  if (!is_object(messages)) return false;
  // All four phase messages must be present and strings.
  for (const char* phase : {"study", "paused", "break", "idle"}) {
    if (!is_string(member(*messages, phase))) return false;
  }
  // The note may be absent or null; otherwise it must be a string.
  if (const json* note = present(settings, "note"); note && !note->is_string()) return false;
  if (!is_array(member(settings, "widgets"))) return false;
  // The former default item is replaced only while the marker is below 2, and only in a list.
  if (marker(settings, "defaultStreakVersion") < 2 && !is_array(member(settings, "streaks"))) {
    return false;
  }
  const json* background = member(settings, "background");
  if (!is_string(background)) return false;
  const json* secondary = present(settings, "secondaryTextColor");
  // When `secondaryTextColor` is absent or null, `textColor` stands in, and whichever is used must
  // be a string.
  if (!secondary) secondary = member(settings, "textColor");
  if (!is_string(secondary)) return false;
  // On a black background `textColor` must be a string even when `secondaryTextColor` is present.
  if (is_black(*background) && !is_string(member(settings, "textColor"))) return false;
  return true;
}

SharedDocument store_document(const json& document) {
  // A document without a usable stamp is stored with 0, so `accepts_update` then takes the next
  // update.
  return std::make_shared<const StoredDocument>(
      StoredDocument{to_compact_json(document), document_stamp(document).value_or(0)});
}

}  // namespace quenlark
