// Headers nearly every VelmoraKit source includes, parsed once per build.
#pragma once
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <gio/gio.h>
#include <glib.h>
#include <jsc/jsc.h>
#include <nlohmann/json.hpp>
