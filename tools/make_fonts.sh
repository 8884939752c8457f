#!/usr/bin/env bash
# Makes the page's six font files and their two licence texts in ui/fonts from
# the pinned npm packages (Latin subsets, SIL Open Font License 1.1). Run by
# hand when the fonts change; the results are committed, so building never
# needs the registry. Needs npm and woff2_decompress (Debian package woff2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/ui/fonts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package@version  sha256 of its tarball
packages=(
  "@fontsource/m-plus-rounded-1c@5.3.0 cc0c7c9e48e6e71e4b4f9ef1f1e56044b7ac32989232d08a1f076c8ac1fcb1c3"
  "@fontsource/zen-kaku-gothic-new@5.3.0 06108dbc3fa260f1aa13b5ad418700e0399440023f9d5607962c34a934b396a9"
)
# tarball  file in its files/ folder  name in ui/fonts
faces=(
  "m-plus-rounded-1c m-plus-rounded-1c-latin-500-normal MPLUSRounded1c-Medium"
  "m-plus-rounded-1c m-plus-rounded-1c-latin-700-normal MPLUSRounded1c-Bold"
  "m-plus-rounded-1c m-plus-rounded-1c-latin-800-normal MPLUSRounded1c-ExtraBold"
  "zen-kaku-gothic-new zen-kaku-gothic-new-latin-400-normal ZenKakuGothicNew-Regular"
  "zen-kaku-gothic-new zen-kaku-gothic-new-latin-500-normal ZenKakuGothicNew-Medium"
  "zen-kaku-gothic-new zen-kaku-gothic-new-latin-700-normal ZenKakuGothicNew-Bold"
)

cd "$work"
for entry in "${packages[@]}"; do
  read -r spec sum <<<"$entry"
  npm pack --silent "$spec" >/dev/null
  tarball=$(ls fontsource-"$(basename "${spec%@*}")"-*.tgz)
  echo "$sum  $tarball" | sha256sum --check --quiet
  mkdir -p "$(basename "${spec%@*}")"
  tar xzf "$tarball" -C "$(basename "${spec%@*}")"
done

mkdir -p "$out"
for entry in "${faces[@]}"; do
  read -r package file name <<<"$entry"
  cp "$package/package/files/$file.woff2" "$name.woff2"
  woff2_decompress "$name.woff2"
  mv "$name.ttf" "$out/$name.ttf"
done
cp m-plus-rounded-1c/package/LICENSE "$out/OFL-MPLUSRounded1c.txt"
cp zen-kaku-gothic-new/package/LICENSE "$out/OFL-ZenKakuGothicNew.txt"
echo "fonts written to $out"
