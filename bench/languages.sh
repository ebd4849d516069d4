#!/bin/bash
# Trials per second of `vesk run --stdio` on an add-two-numbers program in
# each language whose tools are installed, beside C++'s. Each language's job
# runs once first, so that its compile is in the cache and only the trials
# are timed.
#   bash bench/languages.sh [BUILD_DIR] [TRIALS]
set -euo pipefail
build=$(realpath "${1:-build}")
trials=${2:-300}
vesk="$build/cli/vesk"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CACHE_HOME="$dir/cache"
cd "$dir"
cat > gen.cpp <<'SRC'
#include <cstdio>
#include <cstdlib>
int main(int argc, char** argv) {
  unsigned s = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
  std::printf("%u %u\n", s % 97 + 1, s % 89 + 3);
}
SRC
cat > add.cpp <<'SRC'
#include <cstdio>
int main() { long a, b; std::scanf("%ld %ld", &a, &b); std::printf("%ld\n", a + b); }
SRC
cp add.cpp ref.cpp
printf 'a, b = map(int, input().split())\nprint(a + b)\n' > add.py
cat > Main.java <<'SRC'
import java.util.Scanner;
public class Main { public static void main(String[] x) { Scanner s = new Scanner(System.in); long a = s.nextLong(), b = s.nextLong(); System.out.println(a + b); } }
SRC
printf 'fun main() { val (a, b) = readLine()!!.trim().split(" ").map { it.toLong() }; println(a + b) }\n' > add.kt
cat > add.rs <<'SRC'
use std::io::Read;
fn main() { let mut s = String::new(); std::io::stdin().read_to_string(&mut s).unwrap(); let v: Vec<i64> = s.split_whitespace().map(|x| x.parse().unwrap()).collect(); println!("{}", v[0] + v[1]); }
SRC
printf 'package main\nimport "fmt"\nfunc main() { var a, b int64; fmt.Scan(&a, &b); fmt.Println(a + b) }\n' > add.go
printf "const v = require('fs').readFileSync(0, 'utf8').trim().split(/\\\\s+/).map(Number); console.log(v[0] + v[1]);\n" > add.js

printf '%-12s %10s %10s\n' language trials/s seconds
for row in "C++ add.cpp g++" "Python add.py python3" "Java Main.java javac" "Kotlin add.kt kotlinc" \
           "Rust add.rs rustc" "Go add.go go" "JavaScript add.js node"; do
  read -r language file tool <<<"$row"
  if ! command -v "$tool" >/dev/null; then
    printf '%-12s %10s\n' "$language" "($tool not installed)"
    continue
  fi
  run=("$vesk" run -q -g gen.cpp -s ref.cpp -p "$file" --stdio --seed-arg -t 10)
  "${run[@]}" -n 1 >/dev/null 2>&1 || { printf '%-12s %10s\n' "$language" "(failed)"; continue; }
  start=$(date +%s.%N)
  "${run[@]}" -n "$trials" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v l="$language" -v n="$trials" -v s="$start" -v e="$end" \
    'BEGIN { printf "%-12s %10.1f %10.2f\n", l, n / (e - s), e - s }'
done
