#include "shell/web_process_settings.h"

#include <string_view>

namespace tovu {
namespace {

// The web process starts with about 150 MiB of its own memory; it releases what it can from a
// third of the limit on and, urgently, from half of it. Checked every few seconds: the check is
// cheap.
constexpr guint kMemoryLimitMiB = 600;
constexpr double kConservativeShare = 0.33;
constexpr double kStrictShare = 0.5;
constexpr double kPollSeconds = 5.0;

constexpr std::string_view kHiddenPageTimerThrottling = "HiddenPageDOMTimerThrottling";

struct FeatureListUnref {
  void operator()(WebKitFeatureList* list) const { webkit_feature_list_unref(list); }
};

}  // namespace

MemoryPressureSettingsPtr web_process_memory() {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), kMemoryLimitMiB);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), kConservativeShare);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), kStrictShare);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), kPollSeconds);
  return settings;
}

void keep_timers_on_time(WebKitSettings* settings) {
  std::unique_ptr<WebKitFeatureList, FeatureListUnref> features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (webkit_feature_get_identifier(feature) == kHiddenPageTimerThrottling) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
}

}  // namespace tovu
