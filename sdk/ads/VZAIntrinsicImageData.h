// The ads library's built-in button images as the Base64 text of their PNGs, at single
// and double density. Written by tools/artwork/ad_chrome.py; do not edit.
#pragma once

#include <string_view>

namespace tidora::intrinsic_images {

inline constexpr std::string_view kBrowserBackButton =
    "iVBORw0KGgoAAAANSUhEUgAAABsAAAAbCAYAAACN1PRVAAAABmJLR0QA/wD/AP+gvaeTAAAA10lEQVRIie3SIUpEYR"
    "SG4eeIVsGgKxhQgyCYxSLuYKxGQey6BRcgMi5BlzBJTGZBDO7AYBUMn2XCJL13Zq5B7pv/w8Ph/PT1/buSDJOc/fRm"
    "aQHIIMkYd9joBEuykuQCzzhsMrM8I7SPEbbbzLXaLMlakhEe2kK02CzJENdYb4s0xpIMcKPhXWbGkmzhCavzQvxys6"
    "p6xR7GnWMT8K2qjnCM906xKfQem7hFOsUm4EdVneIAL51iU+gjdnGJz06xCfhVVVfYsaAP1KgkleQkyfmfoX19c/UN"
    "ZyhFLCurljoAAAAASUVORK5CYII=";
inline constexpr std::string_view kBrowserBackButton2x =
    "iVBORw0KGgoAAAANSUhEUgAAADYAAAA2CAYAAACMRWrdAAAABmJLR0QA/wD/AP+gvaeTAAAA8klEQVRoge3YzQnCUB"
    "BF4UeWliDYg43YhrVYh0s31mEXWoKuheMiBB9Bzc97MpnhfgXIXJBjTEoiIiIiIo4Aa+BkfUc1QAPsgQeA9T1VAFvg"
    "Qsb6piLACjgAT3qsb5sN2AG3/iC3w7o4fBvkblg/DiGGfYqD62H8iIPbYQzEwd0wRsbBzTAmxsHFMGbEYdHDKIjDYo"
    "dRGId/Dmtq7KvwGctDxK9ijmjxyPHO/T3UsA7tD/Qx3LAObTWv4YalFPQhOEe0vy05JsbF+t7JGBkX6ztnYyAu1vcV"
    "IeLrtxzRXpjm+nGxvqc6YAOcre8QERERkZheMxSnevC2xI8AAAAASUVORK5CYII=";
inline constexpr std::string_view kBrowserForwardButton =
    "iVBORw0KGgoAAAANSUhEUgAAABsAAAAbCAYAAACN1PRVAAAABmJLR0QA/wD/AP+gvaeTAAAAzElEQVRIie2UPWpCUR"
    "BGz4iBtBbuwEIC9mnEKktInU6RBFK6hWQJbkF3IDbBIq2QQgV3YOECLE6qV/t+vKLwTnvnu4c7dxioqbkL1E91qMYl"
    "7mucOW8BU+BHfUoty+gDa/VLfUwtA3gAJsCf+pJaltEBFupMbaeWZbwCuyIDVEUGBQeoqiyjD/yq3WvIVsBzRGxTyo"
    "7ACBhExOZccbOCaA68R8Qhb6CMbA+MI2JZNFikjSfgG+iVEUH+l62AUZ5/KY36ob5dauvX1NwO/y9QSQ2T15AuAAAA"
    "AElFTkSuQmCC";
inline constexpr std::string_view kBrowserForwardButton2x =
    "iVBORw0KGgoAAAANSUhEUgAAADYAAAA2CAYAAACMRWrdAAAABmJLR0QA/wD/AP+gvaeTAAAA+UlEQVRoge3UvQ3CMB"
    "RF4Qhq2ADYgk1oWYNZmIIigzBFRkBU6FAgF5AQ58fWe47ut0DekaNbVSIiIiIiGQA1cLC+Izk+HsAFWFvfkwzf7sDR"
    "+qYkaHsBV2BrfdssHWFBA5yt75usJywoc1wGhEGJ4zIwLChnXEaGQSnjMiEs8D0uM8ICn+OSIAw8jkuisMDPuCQOAy"
    "/jkiEsmD0uq1SRGTzNvpzhpcKvuDGLyhC2uPFY5NzXwN66o2VGUAOcrO//a0KQj3GIGRnlZxxiBgb5G4eYAVE+xyGm"
    "J8j3OMR0BJUxDjE/UeWMQ0yx4xAD3ICd9R0iIiIiImO8AfNMqWldbJ7fAAAAAElFTkSuQmCC";
inline constexpr std::string_view kCloseButton =
    "iVBORw0KGgoAAAANSUhEUgAAABkAAAAZCAYAAADE6YVjAAAABmJLR0QA/wD/AP+gvaeTAAAClklEQVRIia2Wz05TQR"
    "SHf2OxZVPapC7oJWLiKyi93KQb46bapDTt3p0Yn8CEUljcdzDqW0BCYaUPILZ0CWUpCFHX3K4+F+3UC9zeFu1JzmYy"
    "c745f+acMYoRYF7Sc0kVSU8l5SXlJP2WdC7pm6QdSZ+NMUGcrSjjc8A6cM508hN4BySnBTwCjuzpTqdDo9HAdV3y+T"
    "zJZBLHcXBdl0ajQafTCcPawPIkQAG4BDg+PmZtbQ1JE7VardLr9SzoEliJ8+AS4ODggEwmMxXAajqdZmdnJxy+xzcB"
    "922I9vb2SCQSdwJYTSQStFqtcOjmwpC3ACcnJywsLCCJXC6H7/sUi8VYw8ViEd/3yeVySCKTyYRDt24B88AP4FoOfN"
    "8HIAgCyuVyJKBcLhMEAQC+74/Wa7WahZwDKQFlgHa7feuG1kAUKAwIguCax8YYjo5GBfpCwCeAjY2NWzctlUpcXV0B"
    "0O/3qVQqsethbTabFvJBwCFAoVCYGJIgCPB9P9ZDq6urqxbyVTYfi4uLY5MbvrmVcR5YdRzHbj0T0AdIJpOxVWQLwU"
    "o40VGaSqXs1kDDCiCfz8/Uk6WlJbv1+ygnruvONCee513LyUeAzc3NmVbX9va2hbwX8BIG3XaW76Tb7VpISUDK5qVa"
    "rc7kxdfr9VFlASnbWt7AoHfZ7vuvvSubzXJ6emohr2WFwSRsA7Rarf/qwvv7+xZwSLgLD0HLwAUM5kk2m70TIJ1Os7"
    "u7awEXwENFCbDCcHD1ej1qtRrGmFjjxhjq9Xo4RBeMm4w3PGrbE91ul2azied5OI4zmvGe57G1tRWuIhuiaA8iQPeA"
    "V8PqmEbOGPxu5qLsmQmwlKRnkqqSnkhyJD2Q9EvSmf7+u74YY/rj7PwB5eWzy2gMBKAAAAAASUVORK5CYII=";
inline constexpr std::string_view kCloseButton2x =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAAABmJLR0QA/wD/AP+gvaeTAAAFt0lEQVRogd2ay28TVx"
    "TGvyGDo6iOiB0bglKCWYxDhPwSrRBLIyGRKBIS6XNR1C4Se5dAdqWN+BdQKxCVqqrtprTddVHaSEnIonEoTsAWKHbS"
    "l+SIqCq0VmjGIMjXhe1ocn3HeOxJInqks7mPc89vzpmZM/eOApuE5EEAUQCvAPAD8AHwAHipNORfAH8B+B1AFsDPAK"
    "YURfnDLh/qFpKHSI6RzLB+WSD5IUnfTgAESX5B8mkDAKI8I/kdyVe3A6Cd5FWS6zYCyORrkvus+KZYgHgbwGUAbbL+"
    "QqGAmZkZTE1NIZVKIZPJYGVlBY8ePQIAOJ1OdHR04PDhwwgEAohGozh+/Diam5vNlvwHQFxRlGtWgKoBOEh+Ynbpks"
    "kkBwcHuWfPHgKwpG1tbRwaGmIymawWnSskHY1COEmOy6zPz8/z1KlTlp03097eXt6+fdsM5geSznohWkkmRItra2sc"
    "Hh5mU1OTbRBlVVWVIyMj1HVdBjNjGYbFdPpRtJTJZBgMBm0HEDUUCnFxcdEsMrWnGYtPpk2SSCTY3t6+5RBl9Xg8nJ"
    "2dlcFcqRXiLRmE0+ncNoiyOp1OM5g3ngexj+TfxhkLCwvbGglZZLLZrAjykOTeaiBfGkfrus5wOCxdoKWlhV1dXVQU"
    "pWFnFUVhV1cXW1papP2BQIBra2sizGdmEBEKb+zh4WGp4YGBAebzeZJkOp2mpml1Q2iaxnQ6TZLM5/McGBiQjjt//r"
    "wIsk4yJAP5xjgqlUpRVVVpJMoQZcnlcnXBaJrGXC63yVY+n5dGRlVV2XvmmghxiMWibUPMXnY+n080VheMDKIsPp9P"
    "Oqevr08c+ozGqpnFUnxDbt26VTWfy6lQL0w1iHQ6bXrfKYoiK2cuGEEWjD2Dg4N1O/I8mEbmAmAsFhOn3StDHDS26r"
    "peUwFYzaH79++zp6fHljmiulwuPn78WJx+ACTfNbZMTEzYkueiY3ZAlPXGjRuiibMg+ZGxZWxsrOEnj+ignRAAePHi"
    "RdHMJVAoDk+fPm3JaC1538g9IdMzZ86Ipq6D5JKxxerVqQXGrkiU9ciRI6K5RZB8YGxxu911GbcC0wgEAHq9XtHkny"
    "C56RHgcDjqXqAWmHrTyajNzc2i2cIubLM0NTVBVVX7Db+IqeXxeKSp9X+42bO7APxqjJDf77ccVU3TMDk5ic7Ozoq+"
    "5eVlLC8vV7R3dHRgfHwcmqZZXq+7u1ts+mUXgIyxJRwOWzJaDWJlZQUnT55ENBqVwnR2dmJ6eho9PT2W1gyFKj5Dsi"
    "D5njFGk5OTtqTTVpYo09PTool3KorGQqHAtrY2WyHshHG73bKi8WUAqCjjh4aG6obY6jI+Ho+L0+5uJBiL5xMbkkwm"
    "q37c7OSH1fz8vDjlfSOIj8Knbm9vr9TYTn7q9vf3i0OfsnhSBiPMi7j58BVEIRmmsB00MjIidWAntoNGR0dFiHWSwQ"
    "qQEsznxpG6rjMSiUgNb+cGXTAYlG3QfSqFKIHsZXE7ckOy2Sw9Hk/DztarXq+XS0tLIsQDkl5TkBLMm+Ks2dnZHdvE"
    "vnnzpugOSb5WFcIAc1kGs52R8Xq9ZhAf1wRRAtlN8rpoIZvNMhQKbTlEJBKRpRNJfk9yd80gJRgni8ddm0TXdZ47d0"
    "76aG5UVVXl6Oio2dHbT2zgHNHJ4nFXhdy5c4d9fX22PbX6+/uZSqVkS5UjUR+EAcZByT1Tlrm5OcZiMbpcLssAbreb"
    "8Xicc3NzZubJ4r7bc9PJyg8DrwO4CsAl63/y5AkSiQQmJiaQTqc3fhhYXV0FALS2tmL//v3w+/0IBoM4ceIEjh07Bo"
    "fD9GzzIYCYoijf1upjzULSTfIShbrMZlln8T8X86M1G4EC3Lqfao5uOYAEyEfyA5L3GgC4S/ICxSrWotR8j9QAdQDF"
    "H8+OAugGcAhAO4DW0pBVAA8A/IbiPkESwISiKDk71v8Priqif65L0nQAAAAASUVORK5CYII=";

}  // namespace tidora::intrinsic_images
