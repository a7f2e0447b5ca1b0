// Fixed-width big numbers against libtommath.
#include <gtest/gtest.h>
#include <tommath.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>

#include "lib/bn.h"

namespace {

// A libtommath number for the length of one scope.
struct big {
    mp_int v;
    big() { EXPECT_EQ(mp_init(&v), MP_OKAY); }
    // Delegating to the default constructor sets up v before any text is read, since mp_read_radix
    // needs an initialised number.
    explicit big(const std::string& hex) : big()
    {
        // Empty text stands for zero throughout these tests, and mp_read_radix gets "0" in its
        // place.
        EXPECT_EQ(mp_read_radix(&v, hex.empty() ? "0" : hex.c_str(), 16), MP_OKAY);
    }
    ~big() { mp_clear(&v); }
    // A copy would share v's digit memory and both destructors would clear it, so numbers are
    // handed around by reference.
    big(const big&) = delete;
    big& operator=(const big&) = delete;

    std::string hex() const
    {
        // The longest value converted here has 256 digits, as larger results go through wrap()
        // first, so 600 leaves ample room for a sign and the terminator.
        char text[600];
        EXPECT_EQ(mp_to_radix(&v, text, sizeof text, nullptr, 16), MP_OKAY);
        std::string s = text;
        for (char& c : s) {
            // libtommath writes A to F in upper case while bn writes lower case, and the results
            // are compared as strings. The cast keeps a negative char out of tolower.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Zero becomes the empty string because bn_to_string gives no digits for it.
        return s == "0" ? "" : s;
    }
};

std::string to_hex(const bn& n)
{
    // The extra byte is for the terminator, which the size given to bn_to_string does not count.
    char text[BN_HEX_DIGITS + 1];
    bn_to_string(&n, text, BN_HEX_DIGITS);
    return text;
}

bn from_hex(const std::string& hex)
{
    bn n;
    // bn_from_string stops the program on an odd number of digits, so "10001" is passed as
    // "010001".
    std::string even = hex.size() % 2 != 0 ? "0" + hex : hex;
    // It also refuses a length of 0, so for empty text n keeps its default value, which EdgeCases
    // checks to be zero.
    if (!even.empty()) {
        bn_from_string(&n, even.c_str(), static_cast<int>(even.size()));
    }
    return n;
}

// Reduces a libtommath result modulo 2^1024 into hex, as bn wraps.
std::string wrap(big& x)
{
    big m;
    // mp_mod_2d keeps the sign of its input: -1 stays -1 here, and adding 2^1024 below turns it
    // into 2^1024 - 1, the value bn_sub leaves after a borrow out of the top.
    EXPECT_EQ(mp_mod_2d(&x.v, BN_BITS, &m.v), MP_OKAY);
    if (mp_isneg(&m.v)) {
        big two;
        EXPECT_EQ(mp_2expt(&two.v, BN_BITS), MP_OKAY);
        EXPECT_EQ(mp_add(&m.v, &two.v, &m.v), MP_OKAY);
    }
    return m.hex();
}

// Draws a length first, so short numbers turn up as often as long ones. The length is rounded up
// to whole digits: 5 bits give 2 digits. A max_bits that is a multiple of 4 is therefore not
// exceeded.
std::string random_hex(std::mt19937& rng, int max_bits)
{
    int bits = std::uniform_int_distribution<int>(0, max_bits)(rng);
    std::string s;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < (bits + 3) / 4; i++) {
        s += digits[rng() % 16];
    }
    // a few numbers with long runs of f and 0, where carries travel far
    if (rng() % 8 == 0) {
        for (char& c : s) {
            c = rng() % 4 == 0 ? '0' : 'f';
        }
    }
    // Leading zeros go, so the text has the same form as to_hex() and big::hex() produce, and a
    // number of zeros only becomes empty, which callers can test for.
    size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? "" : s.substr(nz);
}

TEST(Bn, EdgeCases)
{
    bn n;
    // The number is stored lowest byte first: the last two digits, 02, land in array[0] and 01 in
    // array[1].
    bn_from_string(&n, "0102", 4);
    EXPECT_EQ(n.array[0], 2);
    EXPECT_EQ(n.array[1], 1);
    EXPECT_EQ(bn_to_int(&n), 0x0102u);
    struct text_row {
        const char* text;
        // Counts hex characters of the text, not bytes of the number: 4 of "deadbeefcafe" reads
        // just "dead".
        int nbytes;
        uint32_t value;
    } texts[] = {
        {"ff", 2, 255}, {"Ff", 2, 255}, {"00ff", 4, 255}, {"zz", 2, 0}, {"1z", 2, 1},
        {"deadbeef", 8, 0xDEADBEEF}, {"deadbeefcafe", 4, 0xDEAD},   // only the first nbytes
    };
    for (const text_row& r : texts) {
        bn_from_string(&n, r.text, r.nbytes);
        EXPECT_EQ(bn_to_int(&n), r.value) << r.text;
    }
    // more than 256 digits: the last 256 fill the number, nothing past it is written
    std::string long_text = "77" + std::string(256, '1');
    bn_from_string(&n, long_text.c_str(), static_cast<int>(long_text.size()));
    EXPECT_EQ(to_hex(n), std::string(256, '1'));

    bn zero;
    EXPECT_EQ(to_hex(zero), "");
    bn_from_int(&n, 255);
    EXPECT_EQ(to_hex(n), "ff");
    // fewer digits: only the most significant words
    bn top;
    bn_from_int(&top, 1);
    // Leaves only bit 1023 set, the highest one, and shifts in place with the same number as
    // source and target.
    bn_lshift(&top, &top, 1023);
    char text[8];
    bn_to_string(&top, text, 4);
    EXPECT_STREQ(text, "8000");
    // n is still 255, so its top four digits are all 0 and are dropped as leading zeros, leaving
    // no text.
    bn_to_string(&n, text, 4);
    EXPECT_STREQ(text, "");

    bn all = zero;
    // Taking 1 from zero borrows through the whole number and gives 2^1024 - 1; the bn_inc below
    // carries all the way back, so all is zero again when bn_isqrt first gets it.
    bn_dec(&all);
    for (uint8_t w : all.array) {
        ASSERT_EQ(w, 255);
    }
    bn_inc(&all);
    EXPECT_TRUE(bn_is_zero(&all));

    bn two;
    bn_from_int(&two, 2);
    bn product;
    // 2^1023 * 2 is 2^1024, one past the largest value, so the product wraps to 0.
    bn_mul(&top, &two, &product);
    EXPECT_TRUE(bn_is_zero(&product));

    bn seven;
    bn_from_int(&seven, 7);
    bn q;
    bn r;
    bn_div(&seven, &two, &q);
    bn_mod(&seven, &two, &r);
    EXPECT_EQ(bn_to_int(&q), 3u);
    EXPECT_EQ(bn_to_int(&r), 1u);
    bn five;
    bn_from_int(&five, 5);
    bn_div(&zero, &five, &q);
    EXPECT_TRUE(bn_is_zero(&q));
    bn_divmod(&seven, &five, &q, &r);
    EXPECT_EQ(bn_to_int(&q), 1u);
    EXPECT_EQ(bn_to_int(&r), 2u);

    bn shifted;
    // A shift by the full width or more must clear the number, not read or write outside its
    // array.
    bn_lshift(&seven, &shifted, 1024);
    EXPECT_TRUE(bn_is_zero(&shifted));
    bn_lshift(&seven, &shifted, 5000);
    EXPECT_TRUE(bn_is_zero(&shifted));
    bn_rshift(&top, &shifted, 1023);
    EXPECT_EQ(bn_to_int(&shifted), 1u);
    EXPECT_EQ(bn_cmp(&seven, &seven), 0);
    EXPECT_EQ(bn_cmp(&seven, &five), 1);
    EXPECT_EQ(bn_cmp(&five, &seven), -1);

    bn p;
    bn_pow(&seven, &zero, &p);
    EXPECT_EQ(bn_to_int(&p), 1u);
    bn_pow(&seven, &five, &p);
    EXPECT_EQ(bn_to_int(&p), 16807u);
    // Roots round down: 99 gives 9, and 0xFFFFFFFF gives 0xFFFF because 0x10000 squared is already
    // one more than it.
    struct root {
        uint32_t a;
        uint32_t root;
    } roots[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {99, 9}, {100, 10}, {0xFFFFFFFF, 0xFFFF}};
    for (const root& rr : roots) {
        bn a;
        bn_from_int(&a, rr.a);
        bn s;
        bn_isqrt(&a, &s);
        EXPECT_EQ(bn_to_int(&s), rr.root) << rr.a;
    }
    bn s;
    bn_isqrt(&all, &s);   // of 0: 0
    bn_dec(&all);         // 2^1024 - 1: the root is 2^512 - 1
    bn_isqrt(&all, &s);
    // 128 digits of f are 512 set bits. The next number, 2^512, squares to 2^1024, which is just
    // too large.
    EXPECT_EQ(to_hex(s), std::string(128, 'f'));
    EXPECT_EQ(bn_bit_length(&top), 1024);
    EXPECT_EQ(bn_bit_length(&zero), 0);
    EXPECT_EQ(bn_bit_length(&seven), 3);
}

// Every operation on random operands, compared with libtommath modulo 2^1024.
TEST(Bn, AgreesWithLibtommath)
{
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 rng(20261229);
    for (int round = 0; round < 300; round++) {
        std::string ha = random_hex(rng, 1024);
        std::string hb = random_hex(rng, round % 3 == 0 ? 1024 : 600);
        bn a = from_hex(ha);
        bn b = from_hex(hb);
        big ma(ha);
        big mb(hb);
        // Checks the conversions first, since every comparison below relies on them.
        ASSERT_EQ(to_hex(a), ma.hex());
        SCOPED_TRACE(ha + " " + hb);

        bn c;
        big mc;
        bn_add(&a, &b, &c);
        ASSERT_EQ(mp_add(&ma.v, &mb.v, &mc.v), MP_OKAY);
        // The exact sum can need 1025 bits and the difference below can be negative, so both go
        // through wrap() before they are compared.
        EXPECT_EQ(to_hex(c), wrap(mc));
        bn_sub(&a, &b, &c);
        ASSERT_EQ(mp_sub(&ma.v, &mb.v, &mc.v), MP_OKAY);
        EXPECT_EQ(to_hex(c), wrap(mc));
        bn_mul(&a, &b, &c);
        ASSERT_EQ(mp_mul(&ma.v, &mb.v, &mc.v), MP_OKAY);
        EXPECT_EQ(to_hex(c), wrap(mc));
        bn_and(&a, &b, &c);
        ASSERT_EQ(mp_and(&ma.v, &mb.v, &mc.v), MP_OKAY);
        // Bitwise results of two 1024-bit operands fit in 1024 bits, so these need no wrapping.
        EXPECT_EQ(to_hex(c), mc.hex());
        bn_or(&a, &b, &c);
        ASSERT_EQ(mp_or(&ma.v, &mb.v, &mc.v), MP_OKAY);
        EXPECT_EQ(to_hex(c), mc.hex());
        bn_xor(&a, &b, &c);
        ASSERT_EQ(mp_xor(&ma.v, &mb.v, &mc.v), MP_OKAY);
        EXPECT_EQ(to_hex(c), mc.hex());
        // Works without translation because both functions return -1, 0 or 1.
        EXPECT_EQ(bn_cmp(&a, &b), mp_cmp(&ma.v, &mb.v));

        // bn_div stops the program on a zero divisor, and random_hex can yield zero.
        if (!bn_is_zero(&b)) {
            bn q;
            bn r;
            big mq;
            big mr;
            ASSERT_EQ(mp_div(&ma.v, &mb.v, &mq.v, &mr.v), MP_OKAY);
            bn_div(&a, &b, &q);
            EXPECT_EQ(to_hex(q), mq.hex());
            bn_mod(&a, &b, &r);
            EXPECT_EQ(to_hex(r), mr.hex());
            bn_divmod(&a, &b, &q, &r);
            EXPECT_EQ(to_hex(q), mq.hex());
            EXPECT_EQ(to_hex(r), mr.hex());
            // Divides a copy, as a is still needed by the shift, root and increment checks.
            bn alias = a;
            bn_div(&alias, &b, &alias);   // the quotient may be an operand
            EXPECT_EQ(to_hex(alias), mq.hex());
        }

        // Runs from 0 to 1099, so some shifts go past the 1024-bit width and must give zero.
        int shift = static_cast<int>(rng() % 1100);
        bn_lshift(&a, &c, shift);
        ASSERT_EQ(mp_mul_2d(&ma.v, shift, &mc.v), MP_OKAY);
        EXPECT_EQ(to_hex(c), wrap(mc)) << "<< " << shift;
        bn_rshift(&a, &c, shift);
        ASSERT_EQ(mp_div_2d(&ma.v, shift, &mc.v, nullptr), MP_OKAY);
        EXPECT_EQ(to_hex(c), mc.hex()) << ">> " << shift;

        bn root;
        big mroot;
        bn_isqrt(&a, &root);
        ASSERT_EQ(mp_sqrt(&ma.v, &mroot.v), MP_OKAY);
        EXPECT_EQ(to_hex(root), mroot.hex());

        bn plus = a;
        bn_inc(&plus);
        ASSERT_EQ(mp_add_d(&ma.v, 1, &mc.v), MP_OKAY);
        EXPECT_EQ(to_hex(plus), wrap(mc));
        // Must undo the increment even across the wrap: 2^1024 - 1 goes to 0 and back.
        bn_dec(&plus);
        EXPECT_EQ(bn_cmp(&plus, &a), 0);
    }
}

// Modular powers with moduli up to 512 bits, the RSA case.
TEST(Bn, PowModAgreesWithLibtommath)
{
    std::mt19937 rng(65537);
    for (int round = 0; round < 40; round++) {
        std::string hm = random_hex(rng, 512);
        // A zero modulus has no result, so 3 takes its place.
        if (hm.empty()) {
            hm = "3";
        }
        std::string ha = random_hex(rng, round % 4 == 0 ? 1024 : 512);   // also bases above the modulus
        // Every fifth round uses 0x10001, which is 65537; the others draw up to 48 bits, and an
        // exponent of zero can occur.
        std::string he = round % 5 == 0 ? "10001" : random_hex(rng, 48);
        bn a = from_hex(ha);
        bn e = from_hex(he);
        bn m = from_hex(hm);
        big ma(ha);
        big me(he);
        big mm(hm);
        big mr;
        ASSERT_EQ(mp_exptmod(&ma.v, &me.v, &mm.v, &mr.v), MP_OKAY);
        bn r;
        bn_pow_mod(&a, &e, &m, &r);
        EXPECT_EQ(to_hex(r), mr.hex()) << ha << " ^ " << he << " mod " << hm;
    }
}

TEST(BnDeathTest, ContractChecksStopWithTheirText)
{
    // Each death check then starts the test program afresh for its child, instead of only forking
    // a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bn n;
    bn one;
    // A nonzero divisor, so that the null dividend below is what stops bn_div and not the division
    // by zero. n stays zero and serves as the zero divisor.
    bn_from_int(&one, 1);
    EXPECT_DEATH(bn_from_string(&n, "abc", 3), "src/lib/bn:.*string format must be in hex -> equal number of bytes");
    EXPECT_DEATH(bn_from_string(&n, "", 0), "nbytes > 0 &&\"nbytes must be positive\"");
    EXPECT_DEATH(bn_from_string(nullptr, "ab", 2), "n &&\"n is null\"");
    EXPECT_DEATH(bn_from_string(&n, nullptr, 2), "str &&\"str is null\"");
    EXPECT_DEATH(bn_to_string(&n, nullptr, 2), "str &&\"str is null\"");
    EXPECT_DEATH(bn_add(nullptr, &n, &n), "a &&\"a is null\"");
    EXPECT_DEATH(bn_mul(&n, nullptr, &n), "b &&\"b is null\"");
    EXPECT_DEATH(bn_sub(&n, &n, nullptr), "c &&\"c is null\"");
    EXPECT_DEATH(bn_lshift(&n, &n, -1), "nbits >= 0 &&\"no negative shifts\"");
    EXPECT_DEATH(bn_assign(nullptr, &n), "dst &&\"dst is null\"");
    EXPECT_DEATH(bn_div(nullptr, &one, &n), "src &&\"src is null\"");
    EXPECT_DEATH(bn_div(&one, &n, &n), "division by zero");
    EXPECT_DEATH(bn_is_zero(nullptr), "n &&\"n is null\"");
}

} // namespace
