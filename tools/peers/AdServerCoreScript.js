/*
 * The ad server's core script as the peer publishes it. The ads library runs it in a hidden page
 * and calls two functions: ZOZA_makeAdLink with each slot's request parameters, which answers with
 * the address of the slot's ad, and ZOZA_readKitConstants, which answers with the library's
 * constants. Written in ES5, so that the oldest web view the library runs in reads it.
 *
 * Every answer is a command URL ("vmsg://zoza/NAME?key=value&...") that a new hidden frame
 * navigates to: the library refuses that navigation and reads the command from it. A new frame per
 * answer, rather than moving the page itself, because a page that moves twice in one turn is only
 * seen moving once, and two slots may well ask in the same turn.
 *
 * As it serves the script, the peer fills in the four words between at-signs below: its own
 * address, its redirect switch ("0" or "1"), "on", or "off" for a script that never answers, and
 * "on" for the search script ("/srch/vz-base-v17.js"), whose ads are text ads for the request's
 * query drawn in the style its extras give, or "off" for the standard one.
 */
(function (window, document) {
  "use strict";

  var BASE = "@AD_SERVER_BASE@";
  var DISABLE_REDIRECT = "@MRAID_DISABLE_REDIRECT@";
  var ANSWERS = "@ANSWERS@" === "on";
  // How long the constants take after they are asked for (0: at once).
  var CONSTANTS_DELAY_MS = Number("@CONSTANTS_DELAY_MS@");
  var SEARCH = "@SEARCH@" === "on";

  // The request parameters that the ad address carries on to the server.
  var AD_URL_KEYS = ["slotname", "format", "ms", "session_id", "seq_num"];
  // The extras the ad address carries on: the names of the publisher's colours begin so.
  var COLOUR_PREFIX = "color_";
  // The extras of a search request that the search ad's address carries on: the query and its
  // style, in this order.
  var SEARCH_KEYS = ["q", "bgcolor", "gradientfrom", "gradientto", "hcolor", "dcolor", "acolor",
    "font", "headersize", "bcolor", "btype", "bthick", "channel"];
  // The one slot the server turns away.
  var REFUSED_SLOT = "refused";
  // The swipeable slots whose ad comes with an activation overlay, each at "/overlay/<slot>".
  // "swipe-no-overlay" is left out: a swipeable slot whose answer names no overlay fails.
  var OVERLAY_SLOTS = ["swipe", "swipe-cover", "swipe-off", "swipe-close", "swipe-suppressed"];
  // Long past the library's decision on a frame's navigation; until then the frame must stay,
  // since a frame taken away may take its navigation with it.
  var FRAME_LIFE_MS = 60000;

  // A parameter's text, or null for a value that has none (absent, an object, an array).
  function textOf(value) {
    if (typeof value === "string") return value;
    if (typeof value === "number" || typeof value === "boolean") return String(value);
    return null;
  }

  function encode(text) {
    try {
      return encodeURIComponent(text);
    } catch (e) {
      // A lone surrogate has no UTF-8 form: it goes as the replacement character.
      return encodeURIComponent(text.replace(/[\uD800-\uDFFF]/g, "\uFFFD"));
    }
  }

  // "key=value&..." of [key, value] pairs, in their order.
  function queryOf(pairs) {
    var parts = [];
    for (var i = 0; i < pairs.length; i++) {
      parts.push(encode(pairs[i][0]) + "=" + encode(pairs[i][1]));
    }
    return parts.join("&");
  }

  function send(name, pairs) {
    var frame = document.createElement("iframe");
    frame.style.display = "none";
    frame.src = "vmsg://zoza/" + name + "?" + queryOf(pairs);
    (document.body || document.documentElement).appendChild(frame);
    // The page lives as long as the app: it does not keep a frame per ad.
    window.setTimeout(function () {
      if (frame.parentNode) frame.parentNode.removeChild(frame);
    }, FRAME_LIFE_MS);
  }

  // "127.0.0.1" of "http://127.0.0.1:8080".
  function hostOf(address) {
    return address.replace(/^[a-z]+:\/\//i, "").replace(/[:\/?#].*$/, "");
  }

  window.ZOZA_makeAdLink = function (parameters) {
    if (!ANSWERS) return;
    var p = parameters !== null && typeof parameters === "object" ? parameters : {};
    var id = textOf(p.request_id);
    var answer = id === null ? [] : [["request_id", id]];
    var slot = textOf(p.slotname);
    if (!slot) {
      send("invalidRequest", answer);
      return;
    }
    if (slot === REFUSED_SLOT) {
      answer.push(["errors", "The ad server does not serve the slot \"" + slot + "\"."]);
      send("fetchAdLink", answer);
      return;
    }
    var carried = [];
    for (var i = 0; i < AD_URL_KEYS.length; i++) {
      var value = textOf(p[AD_URL_KEYS[i]]);
      if (value !== null) carried.push([AD_URL_KEYS[i], value]);
    }
    var extras = p.extras !== null && typeof p.extras === "object" ? p.extras : {};
    if (SEARCH) {
      for (var s = 0; s < SEARCH_KEYS.length; s++) {
        var styled = textOf(extras[SEARCH_KEYS[s]]);
        if (styled !== null) carried.push([SEARCH_KEYS[s], styled]);
      }
      answer.push(["url", BASE + "/srch/ad?" + queryOf(carried)]);
      answer.push(["request_scenario", "online_request"]);
      send("fetchAdLink", answer);
      return;
    }
    // The publisher's colours ("color_bg", "color_link", ...) from the request's extras, so the
    // server draws its text ads in them; in the order of their names, so one request always
    // makes one address.
    var names = [];
    for (var name in extras) {
      if (Object.prototype.hasOwnProperty.call(extras, name) && name.indexOf(COLOUR_PREFIX) === 0) {
        names.push(name);
      }
    }
    names.sort();
    for (var k = 0; k < names.length; k++) {
      var colour = textOf(extras[names[k]]);
      if (colour !== null) carried.push([names[k], colour]);
    }
    answer.push(["url", BASE + "/ad?" + queryOf(carried)]);
    answer.push(["request_scenario", "online_request"]);
    if (OVERLAY_SLOTS.indexOf(slot) >= 0) {
      answer.push(["activation_overlay_url", BASE + "/overlay/" + encode(slot)]);
    }
    send("fetchAdLink", answer);
  };

  window.ZOZA_readKitConstants = function () {
    if (!ANSWERS) return;
    if (CONSTANTS_DELAY_MS > 0) {
      window.setTimeout(sendKitConstants, CONSTANTS_DELAY_MS);
    } else {
      sendKitConstants();
    }
  };

  function sendKitConstants() {
    send("setKitConstants", [
      ["mraid_banner_path", BASE + "/mraid/v3/vz_rich_banner.js"],
      ["mraid_interstitial_path", BASE + "/mraid/v3/vz_rich_interstitial.js"],
      ["mraid_expanded_banner_path", BASE + "/mraid/v3/vz_rich_expanded_banner.js"],
      ["mraid_disable_redirect", DISABLE_REDIRECT],
      ["bad_ad_report_path", BASE + "/s/reportAd"],
      ["as_domains", hostOf(BASE)]
    ]);
  }
})(window, document);
