// Zone table compiled by tools/tzgen/tzgen.py from tz database release 2026f.
// Do not edit: run the generator again (see docs/architecture.md, "Dates and time zones").

#include "utz_table.h"

namespace {

// America/Adak
const utz_type_t America_Adak_types[] = {
    {-600, 0, "S"},
    {-540, 1, "D"},
};
const uint32_t America_Adak_times[] = {
    954676800, 972817200, 986126400, 1004266800, 1018180800, 1035716400, 1049630400, 1067166000,
    1081080000, 1099220400, 1112529600, 1130670000, 1143979200, 1162119600, 1173614400,
};
const uint8_t America_Adak_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Adak_rules = {
    America_Adak_times, America_Adak_kinds, 15,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_Adak_types,
};

// Australia/Adelaide
const utz_type_t Australia_Adelaide_types[] = {
    {630, 1, "D"},
    {570, 0, "S"},
};
const uint32_t Australia_Adelaide_times[] = {
    954001800, 972750600, 985451400, 1004200200, 1017505800, 1035649800, 1048955400, 1067099400,
    1080405000, 1099153800, 1111854600, 1130603400, 1143909000, 1162053000, 1174753800, 1193502600,
};
const uint8_t Australia_Adelaide_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Australia_Adelaide_rules = {
    Australia_Adelaide_times, Australia_Adelaide_kinds, 16,
    0, 1, 0,
    {10, 1, 0, 7200}, {4, 1, 0, 10800},
    Australia_Adelaide_types,
};

// Asia/Almaty
const utz_type_t Asia_Almaty_types[] = {
    {360, 0, "+06"},
    {420, 1, "+07"},
    {300, 0, "+05"},
};
const uint32_t Asia_Almaty_times[] = {
    954014400, 972763200, 985464000, 1004212800, 1017518400, 1035662400, 1048968000, 1067112000,
    1080417600, 1099166400, 1709229600,
};
const uint8_t Asia_Almaty_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2};
const utz_rules_t Asia_Almaty_rules = {
    Asia_Almaty_times, Asia_Almaty_kinds, 11,
    0, 2, 2,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Almaty_types,
};

// Asia/Amman
const utz_type_t Asia_Amman_types[] = {
    {120, 0, "EET"},
    {180, 1, "EEST"},
    {180, 0, "+03"},
};
const uint32_t Asia_Amman_times[] = {
    954367200, 970178400, 985816800, 1001628000, 1017352800, 1033077600, 1048802400, 1066946400,
    1080252000, 1097791200, 1112306400, 1128031200, 1143756000, 1161900000, 1175205600, 1193349600,
    1206655200, 1225404000, 1238104800, 1256853600, 1269554400, 1288303200, 1301608800, 1319752800,
    1333058400, 1387486800, 1395957600, 1414706400, 1427407200, 1446156000, 1459461600, 1477605600,
    1490911200, 1509055200, 1522360800, 1540504800, 1553810400, 1571954400, 1585260000, 1604008800,
    1616709600, 1635458400, 1645740000, 1666908000,
};
const uint8_t Asia_Amman_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2};
const utz_rules_t Asia_Amman_rules = {
    Asia_Amman_times, Asia_Amman_kinds, 44,
    0, 2, 2,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Amman_types,
};

// Europe/Amsterdam
const utz_type_t Europe_Amsterdam_types[] = {
    {60, 0, ""},
    {120, 1, "S"},
};
const utz_rules_t Europe_Amsterdam_rules = {
    nullptr, nullptr, 0,
    0, 0, 1,
    {3, 5, 0, 7200}, {10, 5, 0, 10800},
    Europe_Amsterdam_types,
};

// America/Anchorage
const utz_type_t America_Anchorage_types[] = {
    {-540, 0, "S"},
    {-480, 1, "D"},
};
const uint32_t America_Anchorage_times[] = {
    954673200, 972813600, 986122800, 1004263200, 1018177200, 1035712800, 1049626800, 1067162400,
    1081076400, 1099216800, 1112526000, 1130666400, 1143975600, 1162116000, 1173610800,
};
const uint8_t America_Anchorage_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Anchorage_rules = {
    America_Anchorage_times, America_Anchorage_kinds, 15,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_Anchorage_types,
};

// Europe/Istanbul
const utz_type_t Europe_Istanbul_types[] = {
    {120, 0, "EET"},
    {180, 1, "EEST"},
    {180, 0, "+03"},
};
const uint32_t Europe_Istanbul_times[] = {
    954025200, 972774000, 985474800, 1004223600, 1017529200, 1035673200, 1048978800, 1067122800,
    1080428400, 1099177200, 1111878000, 1130626800, 1143327600, 1162076400, 1174784400, 1193533200,
    1206838800, 1224982800, 1238288400, 1256432400, 1269738000, 1288486800, 1301274000, 1319936400,
    1332637200, 1351386000, 1364691600, 1382835600, 1396227600, 1414285200, 1427590800, 1446944400,
    1459040400, 1473195600,
};
const uint8_t Europe_Istanbul_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2};
const utz_rules_t Europe_Istanbul_rules = {
    Europe_Istanbul_times, Europe_Istanbul_kinds, 34,
    0, 2, 2,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Europe_Istanbul_types,
};

// Asia/Ashgabat
const utz_type_t Asia_Ashgabat_types[] = {
    {300, 0, ""},
};
const utz_rules_t Asia_Ashgabat_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Ashgabat_types,
};

// Europe/Athens
const utz_type_t Europe_Athens_types[] = {
    {120, 0, ""},
    {180, 1, "S"},
};
const utz_rules_t Europe_Athens_rules = {
    nullptr, nullptr, 0,
    0, 0, 1,
    {3, 5, 0, 10800}, {10, 5, 0, 14400},
    Europe_Athens_types,
};

// America/New_York
const utz_type_t America_New_York_types[] = {
    {-300, 0, "S"},
    {-240, 1, "D"},
};
const uint32_t America_New_York_times[] = {
    954658800, 972799200, 986108400, 1004248800, 1018162800, 1035698400, 1049612400, 1067148000,
    1081062000, 1099202400, 1112511600, 1130652000, 1143961200, 1162101600, 1173596400,
};
const uint8_t America_New_York_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_New_York_rules = {
    America_New_York_times, America_New_York_kinds, 15,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_New_York_types,
};

// Pacific/Auckland
const utz_type_t Pacific_Auckland_types[] = {
    {780, 1, "D"},
    {720, 0, "S"},
};
const uint32_t Pacific_Auckland_times[] = {
    953388000, 970322400, 984837600, 1002376800, 1016287200, 1033826400, 1047736800, 1065276000,
    1079791200, 1096725600, 1111240800, 1128175200, 1142690400, 1159624800, 1174140000, 1191074400,
};
const uint8_t Pacific_Auckland_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Pacific_Auckland_rules = {
    Pacific_Auckland_times, Pacific_Auckland_kinds, 16,
    0, 1, 0,
    {9, 5, 0, 7200}, {4, 1, 0, 10800},
    Pacific_Auckland_types,
};

// Atlantic/Azores
const utz_type_t Atlantic_Azores_types[] = {
    {-60, 0, "-01"},
    {0, 1, "+00"},
};
const utz_rules_t Atlantic_Azores_rules = {
    nullptr, nullptr, 0,
    0, 0, 1,
    {3, 5, 0, 0}, {10, 5, 0, 3600},
    Atlantic_Azores_types,
};

// Asia/Baghdad
const utz_type_t Asia_Baghdad_types[] = {
    {180, 0, "+03"},
    {240, 1, "+04"},
};
const uint32_t Asia_Baghdad_times[] = {
    954547200, 970358400, 986083200, 1001894400, 1017619200, 1033430400, 1049155200, 1064966400,
    1080777600, 1096588800, 1112313600, 1128124800, 1143849600, 1159660800, 1175385600, 1191196800,
};
const uint8_t Asia_Baghdad_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Asia_Baghdad_rules = {
    Asia_Baghdad_times, Asia_Baghdad_kinds, 16,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Baghdad_types,
};

// Asia/Baku
const utz_type_t Asia_Baku_types[] = {
    {240, 0, "+04"},
    {300, 1, "+05"},
};
const uint32_t Asia_Baku_times[] = {
    954028800, 972777600, 985478400, 1004227200, 1017532800, 1035676800, 1048982400, 1067126400,
    1080432000, 1099180800, 1111881600, 1130630400, 1143331200, 1162080000, 1174780800, 1193529600,
    1206835200, 1224979200, 1238284800, 1256428800, 1269734400, 1288483200, 1301184000, 1319932800,
    1332633600, 1351382400, 1364688000, 1382832000, 1396137600, 1414281600, 1427587200, 1445731200,
};
const uint8_t Asia_Baku_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Asia_Baku_rules = {
    Asia_Baku_times, Asia_Baku_kinds, 32,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Baku_types,
};

// Asia/Bangkok
const utz_type_t Asia_Bangkok_types[] = {
    {420, 0, ""},
};
const utz_rules_t Asia_Bangkok_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Bangkok_types,
};

// America/Barbados
const utz_type_t America_Barbados_types[] = {
    {-240, 0, "S"},
};
const utz_rules_t America_Barbados_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Barbados_types,
};

// Asia/Shanghai
const utz_type_t Asia_Shanghai_types[] = {
    {480, 0, "S"},
};
const utz_rules_t Asia_Shanghai_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Shanghai_types,
};

// Asia/Beirut
const utz_type_t Asia_Beirut_types[] = {
    {120, 0, ""},
    {180, 1, "S"},
};
const utz_rules_t Asia_Beirut_rules = {
    nullptr, nullptr, 0,
    0, 0, 1,
    {3, 5, 0, 0}, {10, 5, 0, 0},
    Asia_Beirut_types,
};

// America/Sao_Paulo
const utz_type_t America_Sao_Paulo_types[] = {
    {-120, 1, "-02"},
    {-180, 0, "-03"},
};
const uint32_t America_Sao_Paulo_times[] = {
    951616800, 970974000, 982461600, 1003028400, 1013911200, 1036292400, 1045360800, 1066532400,
    1076810400, 1099364400, 1108864800, 1129431600, 1140314400, 1162695600, 1172368800, 1192330800,
    1203213600, 1224385200, 1234663200, 1255834800, 1266717600, 1287284400, 1298167200, 1318734000,
    1330221600, 1350788400, 1361066400, 1382238000, 1392516000, 1413687600, 1424570400, 1445137200,
    1456020000, 1476586800, 1487469600, 1508036400, 1518919200, 1541300400, 1550368800,
};
const uint8_t America_Sao_Paulo_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Sao_Paulo_rules = {
    America_Sao_Paulo_times, America_Sao_Paulo_kinds, 39,
    0, 1, 1,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Sao_Paulo_types,
};

// Asia/Bishkek
const utz_type_t Asia_Bishkek_types[] = {
    {300, 0, "+05"},
    {360, 1, "+06"},
    {360, 0, "+06"},
};
const uint32_t Asia_Bishkek_times[] = {
    954019800, 972765000, 985469400, 1004214600, 1017523800, 1035664200, 1048973400, 1067113800,
    1080423000, 1099168200, 1111872600, 1123783200,
};
const uint8_t Asia_Bishkek_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2};
const utz_rules_t Asia_Bishkek_rules = {
    Asia_Bishkek_times, Asia_Bishkek_kinds, 12,
    0, 2, 2,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Bishkek_types,
};

// America/Bogota
const utz_type_t America_Bogota_types[] = {
    {-300, 0, ""},
};
const utz_rules_t America_Bogota_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Bogota_types,
};

// Africa/Brazzaville
const utz_type_t Africa_Brazzaville_types[] = {
    {60, 0, ""},
};
const utz_rules_t Africa_Brazzaville_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Africa_Brazzaville_types,
};

// Australia/Brisbane
const utz_type_t Australia_Brisbane_types[] = {
    {600, 0, "S"},
};
const utz_rules_t Australia_Brisbane_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Australia_Brisbane_types,
};

// America/Argentina/Buenos_Aires
const utz_type_t America_Argentina_Buenos_Aires_types[] = {
    {-180, 1, "-03"},
    {-180, 0, "-03"},
    {-120, 1, "-02"},
};
const uint32_t America_Argentina_Buenos_Aires_times[] = {
    952052400, 1198983600, 1205632800, 1224385200, 1237082400,
};
const uint8_t America_Argentina_Buenos_Aires_kinds[] = {1, 2, 1, 2, 1};
const utz_rules_t America_Argentina_Buenos_Aires_rules = {
    America_Argentina_Buenos_Aires_times, America_Argentina_Buenos_Aires_kinds, 5,
    0, 1, 1,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Argentina_Buenos_Aires_types,
};

// Africa/Cairo
const utz_type_t Africa_Cairo_types[] = {
    {120, 0, ""},
    {180, 1, "S"},
};
const uint32_t Africa_Cairo_times[] = {
    956872800, 970174800, 988322400, 1001624400, 1019772000, 1033074000, 1051221600, 1064523600,
    1083276000, 1096578000, 1114725600, 1128027600, 1146175200, 1158872400, 1177624800, 1189112400,
    1209074400, 1219957200, 1240524000, 1250802000, 1272578400, 1281474000, 1284069600, 1285880400,
    1400191200, 1403816400, 1406844000, 1411678800, 1682632800,
};
const uint8_t Africa_Cairo_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t Africa_Cairo_rules = {
    Africa_Cairo_times, Africa_Cairo_kinds, 29,
    0, 0, 1,
    {4, 5, 5, 0}, {10, 5, 4, 86400},
    Africa_Cairo_types,
};

// Atlantic/Cape_Verde
const utz_type_t Atlantic_Cape_Verde_types[] = {
    {-60, 0, ""},
};
const utz_rules_t Atlantic_Cape_Verde_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Atlantic_Cape_Verde_types,
};

// America/Caracas
const utz_type_t America_Caracas_types[] = {
    {-240, 0, "-04"},
    {-270, 0, "-0430"},
};
const uint32_t America_Caracas_times[] = {
    1197183600, 1462086000,
};
const uint8_t America_Caracas_kinds[] = {1, 0};
const utz_rules_t America_Caracas_rules = {
    America_Caracas_times, America_Caracas_kinds, 2,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Caracas_types,
};

// Africa/Casablanca
const utz_type_t Africa_Casablanca_types[] = {
    {0, 0, "+00"},
    {60, 1, "+01"},
    {60, 0, "+01"},
    {0, 1, "+00"},
};
const uint32_t Africa_Casablanca_times[] = {
    1212278400, 1220223600, 1243814400, 1250809200, 1272758400, 1281222000, 1301788800, 1312066800,
    1335664800, 1342749600, 1345428000, 1348970400, 1367114400, 1373162400, 1376100000, 1382839200,
    1396144800, 1403920800, 1406944800, 1414288800, 1427594400, 1434247200, 1437271200, 1445738400,
    1459044000, 1465092000, 1468116000, 1477792800, 1490493600, 1495332000, 1498960800, 1509242400,
    1521943200, 1526176800, 1529200800, 1540692000, 1557021600, 1560045600, 1587261600, 1590890400,
    1618106400, 1621130400, 1648346400, 1651975200, 1679191200, 1682215200, 1710036000, 1713060000,
    1740276000, 1743904800, 1771120800, 1774144800, 1789866000,
};
const uint8_t Africa_Casablanca_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 0};
const utz_rules_t Africa_Casablanca_rules = {
    Africa_Casablanca_times, Africa_Casablanca_kinds, 53,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Africa_Casablanca_types,
};

// America/Chicago
const utz_type_t America_Chicago_types[] = {
    {-360, 0, "S"},
    {-300, 1, "D"},
};
const uint32_t America_Chicago_times[] = {
    954662400, 972802800, 986112000, 1004252400, 1018166400, 1035702000, 1049616000, 1067151600,
    1081065600, 1099206000, 1112515200, 1130655600, 1143964800, 1162105200, 1173600000,
};
const uint8_t America_Chicago_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Chicago_rules = {
    America_Chicago_times, America_Chicago_kinds, 15,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_Chicago_types,
};

// America/Chihuahua
const utz_type_t America_Chihuahua_types[] = {
    {-420, 0, "MST"},
    {-360, 1, "MDT"},
    {-360, 0, "CST"},
};
const uint32_t America_Chihuahua_times[] = {
    954666000, 972806400, 989139600, 1001836800, 1018170000, 1035705600, 1049619600, 1067155200,
    1081069200, 1099209600, 1112518800, 1130659200, 1143968400, 1162108800, 1175418000, 1193558400,
    1207472400, 1225008000, 1238922000, 1256457600, 1270371600, 1288512000, 1301821200, 1319961600,
    1333270800, 1351411200, 1365325200, 1382860800, 1396774800, 1414310400, 1428224400, 1445760000,
    1459674000, 1477814400, 1491123600, 1509264000, 1522573200, 1540713600, 1554627600, 1572163200,
    1586077200, 1603612800, 1617526800, 1635667200, 1648976400, 1667116800,
};
const uint8_t America_Chihuahua_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2};
const utz_rules_t America_Chihuahua_rules = {
    America_Chihuahua_times, America_Chihuahua_kinds, 46,
    0, 2, 2,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Chihuahua_types,
};

// Asia/Colombo
const utz_type_t Asia_Colombo_types[] = {
    {360, 0, "+06"},
    {330, 0, "+0530"},
};
const uint32_t Asia_Colombo_times[] = {
    1145039400,
};
const uint8_t Asia_Colombo_kinds[] = {1};
const utz_rules_t Asia_Colombo_rules = {
    Asia_Colombo_times, Asia_Colombo_kinds, 1,
    0, 1, 1,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Colombo_types,
};

// America/Costa_Rica
const utz_type_t America_Costa_Rica_types[] = {
    {-360, 0, "S"},
};
const utz_rules_t America_Costa_Rica_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Costa_Rica_types,
};

// Australia/Darwin
const utz_type_t Australia_Darwin_types[] = {
    {570, 0, "S"},
};
const utz_rules_t Australia_Darwin_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Australia_Darwin_types,
};

// Asia/Kolkata
const utz_type_t Asia_Kolkata_types[] = {
    {330, 0, ""},
};
const utz_rules_t Asia_Kolkata_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Kolkata_types,
};

// America/Denver
const utz_type_t America_Denver_types[] = {
    {-420, 0, "S"},
    {-360, 1, "D"},
};
const uint32_t America_Denver_times[] = {
    954666000, 972806400, 986115600, 1004256000, 1018170000, 1035705600, 1049619600, 1067155200,
    1081069200, 1099209600, 1112518800, 1130659200, 1143968400, 1162108800, 1173603600,
};
const uint8_t America_Denver_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Denver_rules = {
    America_Denver_times, America_Denver_kinds, 15,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_Denver_types,
};

// Asia/Dubai
const utz_type_t Asia_Dubai_types[] = {
    {240, 0, ""},
};
const utz_rules_t Asia_Dubai_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Dubai_types,
};

// Pacific/Fiji
const utz_type_t Pacific_Fiji_types[] = {
    {780, 1, "+13"},
    {720, 0, "+12"},
};
const uint32_t Pacific_Fiji_times[] = {
    951573600, 1259416800, 1269698400, 1287842400, 1299333600, 1319292000, 1327154400, 1350741600,
    1358604000, 1382796000, 1390050000, 1414850400, 1421503200, 1446300000, 1452952800, 1478354400,
    1484402400, 1509804000, 1515852000, 1541253600, 1547301600, 1573308000, 1578751200, 1608386400,
    1610805600,
};
const uint8_t Pacific_Fiji_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t Pacific_Fiji_rules = {
    Pacific_Fiji_times, Pacific_Fiji_kinds, 25,
    0, 1, 1,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Pacific_Fiji_types,
};

// Pacific/Gambier
const utz_type_t Pacific_Gambier_types[] = {
    {-540, 0, ""},
};
const utz_rules_t Pacific_Gambier_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Pacific_Gambier_types,
};

// America/Nuuk
const utz_type_t America_Nuuk_types[] = {
    {-180, 0, "-03"},
    {-120, 1, "-02"},
    {-120, 0, "-02"},
    {-60, 1, "-01"},
};
const uint32_t America_Nuuk_times[] = {
    954032400, 972781200, 985482000, 1004230800, 1017536400, 1035680400, 1048986000, 1067130000,
    1080435600, 1099184400, 1111885200, 1130634000, 1143334800, 1162083600, 1174784400, 1193533200,
    1206838800, 1224982800, 1238288400, 1256432400, 1269738000, 1288486800, 1301187600, 1319936400,
    1332637200, 1351386000, 1364691600, 1382835600, 1396141200, 1414285200, 1427590800, 1445734800,
    1459040400, 1477789200, 1490490000, 1509238800, 1521939600, 1540688400, 1553994000, 1572138000,
    1585443600, 1603587600, 1616893200, 1635642000, 1648342800, 1667091600, 1679792400, 1711846800,
};
const uint8_t America_Nuuk_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 3};
const utz_rules_t America_Nuuk_rules = {
    America_Nuuk_times, America_Nuuk_kinds, 48,
    0, 2, 3,
    {3, 5, 0, -3600}, {10, 5, 0, 0},
    America_Nuuk_types,
};

// America/Mexico_City
const utz_type_t America_Mexico_City_types[] = {
    {-360, 0, "S"},
    {-300, 1, "D"},
};
const uint32_t America_Mexico_City_times[] = {
    954662400, 972802800, 989136000, 1001833200, 1018166400, 1035702000, 1049616000, 1067151600,
    1081065600, 1099206000, 1112515200, 1130655600, 1143964800, 1162105200, 1175414400, 1193554800,
    1207468800, 1225004400, 1238918400, 1256454000, 1270368000, 1288508400, 1301817600, 1319958000,
    1333267200, 1351407600, 1365321600, 1382857200, 1396771200, 1414306800, 1428220800, 1445756400,
    1459670400, 1477810800, 1491120000, 1509260400, 1522569600, 1540710000, 1554624000, 1572159600,
    1586073600, 1603609200, 1617523200, 1635663600, 1648972800, 1667113200,
};
const uint8_t America_Mexico_City_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t America_Mexico_City_rules = {
    America_Mexico_City_times, America_Mexico_City_kinds, 46,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Mexico_City_types,
};

// Pacific/Guam
const utz_type_t Pacific_Guam_types[] = {
    {600, 0, "GST"},
    {600, 0, "ChST"},
};
const uint32_t Pacific_Guam_times[] = {
    977493600,
};
const uint8_t Pacific_Guam_kinds[] = {1};
const utz_rules_t Pacific_Guam_rules = {
    Pacific_Guam_times, Pacific_Guam_kinds, 1,
    0, 1, 1,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Pacific_Guam_types,
};

// America/Halifax
const utz_type_t America_Halifax_types[] = {
    {-240, 0, "S"},
    {-180, 1, "D"},
};
const uint32_t America_Halifax_times[] = {
    954655200, 972795600, 986104800, 1004245200, 1018159200, 1035694800, 1049608800, 1067144400,
    1081058400, 1099198800, 1112508000, 1130648400, 1143957600, 1162098000, 1173592800,
};
const uint8_t America_Halifax_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Halifax_rules = {
    America_Halifax_times, America_Halifax_kinds, 15,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_Halifax_types,
};

// Africa/Harare
const utz_type_t Africa_Harare_types[] = {
    {120, 0, ""},
};
const utz_rules_t Africa_Harare_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Africa_Harare_types,
};

// Australia/Hobart
const utz_type_t Australia_Hobart_types[] = {
    {660, 1, "D"},
    {600, 0, "S"},
};
const uint32_t Australia_Hobart_times[] = {
    954000000, 967305600, 985449600, 1002384000, 1017504000, 1033833600, 1048953600, 1065283200,
    1080403200, 1096732800, 1111852800, 1128182400, 1143907200, 1159632000, 1174752000, 1191686400,
};
const uint8_t Australia_Hobart_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Australia_Hobart_rules = {
    Australia_Hobart_times, Australia_Hobart_kinds, 16,
    0, 1, 0,
    {10, 1, 0, 7200}, {4, 1, 0, 10800},
    Australia_Hobart_types,
};

// Asia/Hong_Kong
const utz_type_t Asia_Hong_Kong_types[] = {
    {480, 0, ""},
};
const utz_rules_t Asia_Hong_Kong_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Hong_Kong_types,
};

// Pacific/Honolulu
const utz_type_t Pacific_Honolulu_types[] = {
    {-600, 0, ""},
};
const utz_rules_t Pacific_Honolulu_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Pacific_Honolulu_types,
};

// America/Los_Angeles
const utz_type_t America_Los_Angeles_types[] = {
    {-480, 0, "S"},
    {-420, 1, "D"},
};
const uint32_t America_Los_Angeles_times[] = {
    954669600, 972810000, 986119200, 1004259600, 1018173600, 1035709200, 1049623200, 1067158800,
    1081072800, 1099213200, 1112522400, 1130662800, 1143972000, 1162112400, 1173607200,
};
const uint8_t America_Los_Angeles_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Los_Angeles_rules = {
    America_Los_Angeles_times, America_Los_Angeles_kinds, 15,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_Los_Angeles_types,
};

// Asia/Irkutsk
const utz_type_t Asia_Irkutsk_types[] = {
    {480, 0, "+08"},
    {540, 1, "+09"},
    {540, 0, "+09"},
};
const uint32_t Asia_Irkutsk_times[] = {
    954007200, 972756000, 985456800, 1004205600, 1017511200, 1035655200, 1048960800, 1067104800,
    1080410400, 1099159200, 1111860000, 1130608800, 1143309600, 1162058400, 1174759200, 1193508000,
    1206813600, 1224957600, 1238263200, 1256407200, 1269712800, 1288461600, 1301162400, 1414256400,
};
const uint8_t Asia_Irkutsk_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Asia_Irkutsk_rules = {
    Asia_Irkutsk_times, Asia_Irkutsk_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Irkutsk_types,
};

// Asia/Jakarta
const utz_type_t Asia_Jakarta_types[] = {
    {420, 0, ""},
};
const utz_rules_t Asia_Jakarta_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Jakarta_types,
};

// Asia/Jerusalem
const utz_type_t Asia_Jerusalem_types[] = {
    {120, 0, "S"},
    {180, 1, "D"},
};
const uint32_t Asia_Jerusalem_times[] = {
    955670400, 970783200, 986770800, 1001282400, 1017356400, 1033941600, 1048806000, 1065132000,
    1081292400, 1095804000, 1112313600, 1128812400, 1143763200, 1159657200, 1175212800, 1189897200,
    1206662400, 1223161200, 1238112000, 1254006000, 1269561600, 1284246000, 1301616000, 1317510000,
    1333065600, 1348354800, 1364515200,
};
const uint8_t Asia_Jerusalem_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t Asia_Jerusalem_rules = {
    Asia_Jerusalem_times, Asia_Jerusalem_kinds, 27,
    0, 0, 1,
    {3, 4, 4, 93600}, {10, 5, 0, 7200},
    Asia_Jerusalem_types,
};

// Asia/Kabul
const utz_type_t Asia_Kabul_types[] = {
    {270, 0, ""},
};
const utz_rules_t Asia_Kabul_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Kabul_types,
};

// Europe/Kaliningrad
const utz_type_t Europe_Kaliningrad_types[] = {
    {120, 0, "EET"},
    {180, 1, "EEST"},
    {180, 0, "+03"},
};
const uint32_t Europe_Kaliningrad_times[] = {
    954028800, 972777600, 985478400, 1004227200, 1017532800, 1035676800, 1048982400, 1067126400,
    1080432000, 1099180800, 1111881600, 1130630400, 1143331200, 1162080000, 1174780800, 1193529600,
    1206835200, 1224979200, 1238284800, 1256428800, 1269734400, 1288483200, 1301184000, 1414278000,
};
const uint8_t Europe_Kaliningrad_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Europe_Kaliningrad_rules = {
    Europe_Kaliningrad_times, Europe_Kaliningrad_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Europe_Kaliningrad_types,
};

// Asia/Karachi
const utz_type_t Asia_Karachi_types[] = {
    {300, 0, ""},
    {360, 1, "S"},
};
const uint32_t Asia_Karachi_times[] = {
    1018119600, 1033840800, 1212260400, 1225476000, 1239735600, 1257012000,
};
const uint8_t Asia_Karachi_kinds[] = {1, 0, 1, 0, 1, 0};
const utz_rules_t Asia_Karachi_rules = {
    Asia_Karachi_times, Asia_Karachi_kinds, 6,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Karachi_types,
};

// Asia/Kathmandu
const utz_type_t Asia_Kathmandu_types[] = {
    {345, 0, ""},
};
const utz_rules_t Asia_Kathmandu_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Kathmandu_types,
};

// Asia/Krasnoyarsk
const utz_type_t Asia_Krasnoyarsk_types[] = {
    {420, 0, "+07"},
    {480, 1, "+08"},
    {480, 0, "+08"},
};
const uint32_t Asia_Krasnoyarsk_times[] = {
    954010800, 972759600, 985460400, 1004209200, 1017514800, 1035658800, 1048964400, 1067108400,
    1080414000, 1099162800, 1111863600, 1130612400, 1143313200, 1162062000, 1174762800, 1193511600,
    1206817200, 1224961200, 1238266800, 1256410800, 1269716400, 1288465200, 1301166000, 1414260000,
};
const uint8_t Asia_Krasnoyarsk_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Asia_Krasnoyarsk_rules = {
    Asia_Krasnoyarsk_times, Asia_Krasnoyarsk_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Krasnoyarsk_types,
};

// Asia/Kuala_Lumpur
const utz_type_t Asia_Kuala_Lumpur_types[] = {
    {480, 0, ""},
};
const utz_rules_t Asia_Kuala_Lumpur_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Kuala_Lumpur_types,
};

// Asia/Kuwait
const utz_type_t Asia_Kuwait_types[] = {
    {180, 0, ""},
};
const utz_rules_t Asia_Kuwait_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Kuwait_types,
};

// Europe/London
const utz_type_t Europe_London_types[] = {
    {0, 0, "GMT"},
    {60, 1, "BST"},
};
const utz_rules_t Europe_London_rules = {
    nullptr, nullptr, 0,
    0, 0, 1,
    {3, 5, 0, 3600}, {10, 5, 0, 7200},
    Europe_London_types,
};

// Asia/Magadan
const utz_type_t Asia_Magadan_types[] = {
    {660, 0, "+11"},
    {720, 1, "+12"},
    {720, 0, "+12"},
    {600, 0, "+10"},
};
const uint32_t Asia_Magadan_times[] = {
    953996400, 972745200, 985446000, 1004194800, 1017500400, 1035644400, 1048950000, 1067094000,
    1080399600, 1099148400, 1111849200, 1130598000, 1143298800, 1162047600, 1174748400, 1193497200,
    1206802800, 1224946800, 1238252400, 1256396400, 1269702000, 1288450800, 1301151600, 1414245600,
    1461427200,
};
const uint8_t Asia_Magadan_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 3, 0};
const utz_rules_t Asia_Magadan_rules = {
    Asia_Magadan_times, Asia_Magadan_kinds, 25,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Magadan_types,
};

// Pacific/Majuro
const utz_type_t Pacific_Majuro_types[] = {
    {720, 0, ""},
};
const utz_rules_t Pacific_Majuro_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Pacific_Majuro_types,
};

// America/Manaus
const utz_type_t America_Manaus_types[] = {
    {-240, 0, ""},
};
const utz_rules_t America_Manaus_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Manaus_types,
};

// Pacific/Midway
const utz_type_t Pacific_Midway_types[] = {
    {-660, 0, ""},
};
const utz_rules_t Pacific_Midway_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Pacific_Midway_types,
};

// Europe/Minsk
const utz_type_t Europe_Minsk_types[] = {
    {120, 0, "EET"},
    {180, 1, "EEST"},
    {180, 0, "+03"},
};
const uint32_t Europe_Minsk_times[] = {
    954028800, 972777600, 985478400, 1004227200, 1017532800, 1035676800, 1048982400, 1067126400,
    1080432000, 1099180800, 1111881600, 1130630400, 1143331200, 1162080000, 1174780800, 1193529600,
    1206835200, 1224979200, 1238284800, 1256428800, 1269734400, 1288483200, 1301184000,
};
const uint8_t Europe_Minsk_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2};
const utz_rules_t Europe_Minsk_rules = {
    Europe_Minsk_times, Europe_Minsk_kinds, 23,
    0, 2, 2,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Europe_Minsk_types,
};

// America/Montevideo
const utz_type_t America_Montevideo_types[] = {
    {-180, 0, "-03"},
    {-120, 1, "-02"},
};
const uint32_t America_Montevideo_times[] = {
    1095562800, 1111896000, 1128834000, 1142136000, 1159678800, 1173585600, 1191733200, 1205035200,
    1223182800, 1236484800, 1254632400, 1268539200, 1286082000, 1299988800, 1317531600, 1331438400,
    1349586000, 1362888000, 1381035600, 1394337600, 1412485200, 1425787200,
};
const uint8_t America_Montevideo_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t America_Montevideo_rules = {
    America_Montevideo_times, America_Montevideo_kinds, 22,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Montevideo_types,
};

// Europe/Moscow
const utz_type_t Europe_Moscow_types[] = {
    {180, 0, "MSK"},
    {240, 1, "MSD"},
    {240, 0, "MSK"},
};
const uint32_t Europe_Moscow_times[] = {
    954025200, 972774000, 985474800, 1004223600, 1017529200, 1035673200, 1048978800, 1067122800,
    1080428400, 1099177200, 1111878000, 1130626800, 1143327600, 1162076400, 1174777200, 1193526000,
    1206831600, 1224975600, 1238281200, 1256425200, 1269730800, 1288479600, 1301180400, 1414274400,
};
const uint8_t Europe_Moscow_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Europe_Moscow_rules = {
    Europe_Moscow_times, Europe_Moscow_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Europe_Moscow_types,
};

// Africa/Nairobi
const utz_type_t Africa_Nairobi_types[] = {
    {180, 0, ""},
};
const utz_rules_t Africa_Nairobi_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Africa_Nairobi_types,
};

// Asia/Novosibirsk
const utz_type_t Asia_Novosibirsk_types[] = {
    {360, 0, "+06"},
    {420, 1, "+07"},
    {420, 0, "+07"},
};
const uint32_t Asia_Novosibirsk_times[] = {
    954014400, 972763200, 985464000, 1004212800, 1017518400, 1035662400, 1048968000, 1067112000,
    1080417600, 1099166400, 1111867200, 1130616000, 1143316800, 1162065600, 1174766400, 1193515200,
    1206820800, 1224964800, 1238270400, 1256414400, 1269720000, 1288468800, 1301169600, 1414263600,
    1469304000,
};
const uint8_t Asia_Novosibirsk_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0, 2};
const utz_rules_t Asia_Novosibirsk_rules = {
    Asia_Novosibirsk_times, Asia_Novosibirsk_kinds, 25,
    0, 2, 2,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Novosibirsk_types,
};

// Asia/Omsk
const utz_type_t Asia_Omsk_types[] = {
    {360, 0, "+06"},
    {420, 1, "+07"},
    {420, 0, "+07"},
};
const uint32_t Asia_Omsk_times[] = {
    954014400, 972763200, 985464000, 1004212800, 1017518400, 1035662400, 1048968000, 1067112000,
    1080417600, 1099166400, 1111867200, 1130616000, 1143316800, 1162065600, 1174766400, 1193515200,
    1206820800, 1224964800, 1238270400, 1256414400, 1269720000, 1288468800, 1301169600, 1414263600,
};
const uint8_t Asia_Omsk_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Asia_Omsk_rules = {
    Asia_Omsk_times, Asia_Omsk_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Omsk_types,
};

// Australia/Perth
const utz_type_t Australia_Perth_types[] = {
    {480, 0, "S"},
    {540, 1, "D"},
};
const uint32_t Australia_Perth_times[] = {
    1165082400, 1174759200, 1193508000, 1206813600, 1224957600, 1238263200,
};
const uint8_t Australia_Perth_kinds[] = {1, 0, 1, 0, 1, 0};
const utz_rules_t Australia_Perth_rules = {
    Australia_Perth_times, Australia_Perth_kinds, 6,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Australia_Perth_types,
};

// America/Phoenix
const utz_type_t America_Phoenix_types[] = {
    {-420, 0, ""},
};
const utz_rules_t America_Phoenix_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Phoenix_types,
};

// Asia/Yangon
const utz_type_t Asia_Yangon_types[] = {
    {390, 0, ""},
};
const utz_rules_t Asia_Yangon_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Yangon_types,
};

// America/Regina
const utz_type_t America_Regina_types[] = {
    {-360, 0, ""},
};
const utz_rules_t America_Regina_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    America_Regina_types,
};

// Europe/Samara
const utz_type_t Europe_Samara_types[] = {
    {240, 0, "+04"},
    {300, 1, "+05"},
    {240, 1, "+04"},
    {180, 0, "+03"},
};
const uint32_t Europe_Samara_times[] = {
    954021600, 972770400, 985471200, 1004220000, 1017525600, 1035669600, 1048975200, 1067119200,
    1080424800, 1099173600, 1111874400, 1130623200, 1143324000, 1162072800, 1174773600, 1193522400,
    1206828000, 1224972000, 1238277600, 1256421600, 1269727200, 1288479600, 1301180400,
};
const uint8_t Europe_Samara_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 3, 0};
const utz_rules_t Europe_Samara_rules = {
    Europe_Samara_times, Europe_Samara_kinds, 23,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Europe_Samara_types,
};

// America/Santiago
const utz_type_t America_Santiago_types[] = {
    {-180, 1, "-03"},
    {-240, 0, "-04"},
};
const uint32_t America_Santiago_times[] = {
    952830000, 971582400, 984279600, 1003032000, 1015729200, 1034481600, 1047178800, 1065931200,
    1079233200, 1097380800, 1110682800, 1128830400, 1142132400, 1160884800, 1173582000, 1192334400,
    1206846000, 1223784000, 1237086000, 1255233600, 1270350000, 1286683200, 1304823600, 1313899200,
    1335668400, 1346558400, 1367118000, 1378612800, 1398567600, 1410062400, 1463281200, 1471147200,
    1494730800, 1502596800, 1526180400, 1534046400, 1554606000, 1567915200, 1586055600, 1599364800,
    1617505200, 1630814400, 1648954800, 1662868800,
};
const uint8_t America_Santiago_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t America_Santiago_rules = {
    America_Santiago_times, America_Santiago_kinds, 44,
    0, 1, 0,
    {9, 1, 6, 86400}, {4, 1, 6, 86400},
    America_Santiago_types,
};

// Asia/Seoul
const utz_type_t Asia_Seoul_types[] = {
    {540, 0, "S"},
};
const utz_rules_t Asia_Seoul_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Seoul_types,
};

// Atlantic/South_Georgia
const utz_type_t Atlantic_South_Georgia_types[] = {
    {-120, 0, ""},
};
const utz_rules_t Atlantic_South_Georgia_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Atlantic_South_Georgia_types,
};

// America/St_Johns
const utz_type_t America_St_Johns_types[] = {
    {-210, 0, "S"},
    {-150, 1, "D"},
};
const uint32_t America_St_Johns_times[] = {
    954646260, 972786660, 986095860, 1004236260, 1018150260, 1035685860, 1049599860, 1067135460,
    1081049460, 1099189860, 1112499060, 1130639460, 1143948660, 1162089060, 1173583860, 1194143460,
    1205033460, 1225593060, 1236483060, 1257042660, 1268537460, 1289097060, 1299987060, 1320553800,
};
const uint8_t America_St_Johns_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t America_St_Johns_rules = {
    America_St_Johns_times, America_St_Johns_kinds, 24,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_St_Johns_types,
};

// Australia/Sydney
const utz_type_t Australia_Sydney_types[] = {
    {660, 1, "D"},
    {600, 0, "S"},
};
const uint32_t Australia_Sydney_times[] = {
    954000000, 967305600, 985449600, 1004198400, 1017504000, 1035648000, 1048953600, 1067097600,
    1080403200, 1099152000, 1111852800, 1130601600, 1143907200, 1162051200, 1174752000, 1193500800,
};
const uint8_t Australia_Sydney_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Australia_Sydney_rules = {
    Australia_Sydney_times, Australia_Sydney_kinds, 16,
    0, 1, 0,
    {10, 1, 0, 7200}, {4, 1, 0, 10800},
    Australia_Sydney_types,
};

// Asia/Tbilisi
const utz_type_t Asia_Tbilisi_types[] = {
    {240, 0, "+04"},
    {300, 1, "+05"},
    {240, 1, "+04"},
    {180, 0, "+03"},
};
const uint32_t Asia_Tbilisi_times[] = {
    954014400, 972759600, 985464000, 1004209200, 1017518400, 1035658800, 1048968000, 1067108400,
    1080417600, 1088276400, 1099177200, 1111878000,
};
const uint8_t Asia_Tbilisi_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 0};
const utz_rules_t Asia_Tbilisi_rules = {
    Asia_Tbilisi_times, Asia_Tbilisi_kinds, 12,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Tbilisi_types,
};

// Asia/Tehran
const utz_type_t Asia_Tehran_types[] = {
    {210, 0, "+0330"},
    {270, 1, "+0430"},
};
const uint32_t Asia_Tehran_times[] = {
    953584200, 969478200, 985206600, 1001100600, 1016742600, 1032636600, 1048278600, 1064172600,
    1079814600, 1095708600, 1111437000, 1127331000, 1206045000, 1221939000, 1237667400, 1253561400,
    1269203400, 1285097400, 1300739400, 1316633400, 1332275400, 1348169400, 1363897800, 1379791800,
    1395433800, 1411327800, 1426969800, 1442863800, 1458505800, 1474399800, 1490128200, 1506022200,
    1521664200, 1537558200, 1553200200, 1569094200, 1584736200, 1600630200, 1616358600, 1632252600,
    1647894600, 1663788600,
};
const uint8_t Asia_Tehran_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Asia_Tehran_rules = {
    Asia_Tehran_times, Asia_Tehran_kinds, 42,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Tehran_types,
};

// America/Tijuana
const utz_type_t America_Tijuana_types[] = {
    {-480, 0, "S"},
    {-420, 1, "D"},
};
const uint32_t America_Tijuana_times[] = {
    954669600, 972810000, 986119200, 1004259600, 1018173600, 1035709200, 1049623200, 1067158800,
    1081072800, 1099213200, 1112522400, 1130662800, 1143972000, 1162112400, 1175421600, 1193562000,
    1207476000, 1225011600, 1238925600, 1256461200, 1268560800,
};
const uint8_t America_Tijuana_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const utz_rules_t America_Tijuana_rules = {
    America_Tijuana_times, America_Tijuana_kinds, 21,
    0, 0, 1,
    {3, 2, 0, 7200}, {11, 1, 0, 7200},
    America_Tijuana_types,
};

// Asia/Tokyo
const utz_type_t Asia_Tokyo_types[] = {
    {540, 0, "S"},
};
const utz_rules_t Asia_Tokyo_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Tokyo_types,
};

// Pacific/Tongatapu
const utz_type_t Pacific_Tongatapu_types[] = {
    {840, 1, "+14"},
    {780, 0, "+13"},
};
const uint32_t Pacific_Tongatapu_times[] = {
    953384400, 973342800, 980596800, 1004792400, 1012046400, 1478350800, 1484398800,
};
const uint8_t Pacific_Tongatapu_kinds[] = {1, 0, 1, 0, 1, 0, 1};
const utz_rules_t Pacific_Tongatapu_rules = {
    Pacific_Tongatapu_times, Pacific_Tongatapu_kinds, 7,
    0, 1, 1,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Pacific_Tongatapu_types,
};

// Asia/Ulaanbaatar
const utz_type_t Asia_Ulaanbaatar_types[] = {
    {480, 0, "+08"},
    {540, 1, "+09"},
};
const uint32_t Asia_Ulaanbaatar_times[] = {
    988394400, 1001696400, 1017424800, 1033146000, 1048874400, 1064595600, 1080324000, 1096045200,
    1111773600, 1127494800, 1143223200, 1159549200, 1427479200, 1443193200, 1458928800, 1474642800,
};
const uint8_t Asia_Ulaanbaatar_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Asia_Ulaanbaatar_rules = {
    Asia_Ulaanbaatar_times, Asia_Ulaanbaatar_kinds, 16,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Ulaanbaatar_types,
};

// Etc/UTC
const utz_type_t Etc_UTC_types[] = {
    {0, 0, ""},
};
const utz_rules_t Etc_UTC_rules = {
    nullptr, nullptr, 0,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Etc_UTC_types,
};

// Asia/Vladivostok
const utz_type_t Asia_Vladivostok_types[] = {
    {600, 0, "+10"},
    {660, 1, "+11"},
    {660, 0, "+11"},
};
const uint32_t Asia_Vladivostok_times[] = {
    954000000, 972748800, 985449600, 1004198400, 1017504000, 1035648000, 1048953600, 1067097600,
    1080403200, 1099152000, 1111852800, 1130601600, 1143302400, 1162051200, 1174752000, 1193500800,
    1206806400, 1224950400, 1238256000, 1256400000, 1269705600, 1288454400, 1301155200, 1414249200,
};
const uint8_t Asia_Vladivostok_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Asia_Vladivostok_rules = {
    Asia_Vladivostok_times, Asia_Vladivostok_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Vladivostok_types,
};

// Africa/Windhoek
const utz_type_t Africa_Windhoek_types[] = {
    {120, 0, "CAT"},
    {60, 1, "WAT"},
};
const uint32_t Africa_Windhoek_times[] = {
    954633600, 967942800, 986083200, 999392400, 1018137600, 1030842000, 1049587200, 1062896400,
    1081036800, 1094346000, 1112486400, 1125795600, 1143936000, 1157245200, 1175385600, 1188694800,
    1207440000, 1220749200, 1238889600, 1252198800, 1270339200, 1283648400, 1301788800, 1315098000,
    1333238400, 1346547600, 1365292800, 1377997200, 1396742400, 1410051600, 1428192000, 1441501200,
    1459641600, 1472950800, 1491091200, 1504400400,
};
const uint8_t Africa_Windhoek_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Africa_Windhoek_rules = {
    Africa_Windhoek_times, Africa_Windhoek_kinds, 36,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Africa_Windhoek_types,
};

// Asia/Yakutsk
const utz_type_t Asia_Yakutsk_types[] = {
    {540, 0, "+09"},
    {600, 1, "+10"},
    {600, 0, "+10"},
};
const uint32_t Asia_Yakutsk_times[] = {
    954003600, 972752400, 985453200, 1004202000, 1017507600, 1035651600, 1048957200, 1067101200,
    1080406800, 1099155600, 1111856400, 1130605200, 1143306000, 1162054800, 1174755600, 1193504400,
    1206810000, 1224954000, 1238259600, 1256403600, 1269709200, 1288458000, 1301158800, 1414252800,
};
const uint8_t Asia_Yakutsk_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Asia_Yakutsk_rules = {
    Asia_Yakutsk_times, Asia_Yakutsk_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Yakutsk_types,
};

// Asia/Yekaterinburg
const utz_type_t Asia_Yekaterinburg_types[] = {
    {300, 0, "+05"},
    {360, 1, "+06"},
    {360, 0, "+06"},
};
const uint32_t Asia_Yekaterinburg_times[] = {
    954018000, 972766800, 985467600, 1004216400, 1017522000, 1035666000, 1048971600, 1067115600,
    1080421200, 1099170000, 1111870800, 1130619600, 1143320400, 1162069200, 1174770000, 1193518800,
    1206824400, 1224968400, 1238274000, 1256418000, 1269723600, 1288472400, 1301173200, 1414267200,
};
const uint8_t Asia_Yekaterinburg_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
const utz_rules_t Asia_Yekaterinburg_rules = {
    Asia_Yekaterinburg_times, Asia_Yekaterinburg_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Yekaterinburg_types,
};

// Asia/Yerevan
const utz_type_t Asia_Yerevan_types[] = {
    {240, 0, "+04"},
    {300, 1, "+05"},
};
const uint32_t Asia_Yerevan_times[] = {
    954021600, 972770400, 985471200, 1004220000, 1017525600, 1035669600, 1048975200, 1067119200,
    1080424800, 1099173600, 1111874400, 1130623200, 1143324000, 1162072800, 1174773600, 1193522400,
    1206828000, 1224972000, 1238277600, 1256421600, 1269727200, 1288476000, 1301176800, 1319925600,
};
const uint8_t Asia_Yerevan_kinds[] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
const utz_rules_t Asia_Yerevan_rules = {
    Asia_Yerevan_times, Asia_Yerevan_kinds, 24,
    0, 0, 0,
    {0, 0, 0, 0}, {0, 0, 0, 0},
    Asia_Yerevan_types,
};

} // namespace

const char utz_table_release[] = "2026f";

const utz_zone_t utz_table_zones[] = {
    {"Adak", {0, -10}, &America_Adak_rules, "H%sT", "America/Adak"},
    {"Adelaide", {30, 9}, &Australia_Adelaide_rules, "AC%sT", "Australia/Adelaide"},
    {"Almaty", {0, 5}, &Asia_Almaty_rules, "%s", "Asia/Almaty"},
    {"Amman", {0, 3}, &Asia_Amman_rules, "%s", "Asia/Amman"},
    {"Amsterdam", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Amsterdam"},
    {"Anchorage", {0, -9}, &America_Anchorage_rules, "AK%sT", "America/Anchorage"},
    {"Ankara", {0, 3}, &Europe_Istanbul_rules, "%s", "Europe/Istanbul"},
    {"Ashgabat", {0, 5}, &Asia_Ashgabat_rules, "+05", "Asia/Ashgabat"},
    {"Athens", {0, 2}, &Europe_Athens_rules, "EE%sT", "Europe/Athens"},
    {"Atlanta", {0, -5}, &America_New_York_rules, "E%sT", "America/New_York"},
    {"Auckland", {0, 12}, &Pacific_Auckland_rules, "NZ%sT", "Pacific/Auckland"},
    {"Azores", {0, -1}, &Atlantic_Azores_rules, "%s", "Atlantic/Azores"},
    {"Baghdad", {0, 3}, &Asia_Baghdad_rules, "%s", "Asia/Baghdad"},
    {"Baku", {0, 4}, &Asia_Baku_rules, "%s", "Asia/Baku"},
    {"Bangkok", {0, 7}, &Asia_Bangkok_rules, "+07", "Asia/Bangkok"},
    {"Barbados", {0, -4}, &America_Barbados_rules, "A%sT", "America/Barbados"},
    {"Beijing", {0, 8}, &Asia_Shanghai_rules, "C%sT", "Asia/Shanghai"},
    {"Beirut", {0, 2}, &Asia_Beirut_rules, "EE%sT", "Asia/Beirut"},
    {"Belgrade", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Belgrade"},
    {"Belo Horizonte", {0, -3}, &America_Sao_Paulo_rules, "%s", "America/Sao_Paulo"},
    {"Berlin", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Berlin"},
    {"Bishkek", {0, 6}, &Asia_Bishkek_rules, "%s", "Asia/Bishkek"},
    {"Bogota", {0, -5}, &America_Bogota_rules, "-05", "America/Bogota"},
    {"Boston", {0, -5}, &America_New_York_rules, "E%sT", "America/New_York"},
    {"Brazzaville", {0, 1}, &Africa_Brazzaville_rules, "WAT", "Africa/Brazzaville"},
    {"Brisbane", {0, 10}, &Australia_Brisbane_rules, "AE%sT", "Australia/Brisbane"},
    {"Brussels", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Brussels"},
    {"Buenos Aires", {0, -3}, &America_Argentina_Buenos_Aires_rules, "%s", "America/Argentina/Buenos_Aires"},
    {"Cairo", {0, 2}, &Africa_Cairo_rules, "EE%sT", "Africa/Cairo"},
    {"Cape Verde", {0, -1}, &Atlantic_Cape_Verde_rules, "-01", "Atlantic/Cape_Verde"},
    {"Caracas", {0, -4}, &America_Caracas_rules, "%s", "America/Caracas"},
    {"Casablanca", {0, 0}, &Africa_Casablanca_rules, "%s", "Africa/Casablanca"},
    {"Chicago", {0, -6}, &America_Chicago_rules, "C%sT", "America/Chicago"},
    {"Chihuahua", {0, -6}, &America_Chihuahua_rules, "%s", "America/Chihuahua"},
    {"Colombo", {30, 5}, &Asia_Colombo_rules, "%s", "Asia/Colombo"},
    {"Costa Rica", {0, -6}, &America_Costa_Rica_rules, "C%sT", "America/Costa_Rica"},
    {"Darwin", {30, 9}, &Australia_Darwin_rules, "AC%sT", "Australia/Darwin"},
    {"Delhi", {30, 5}, &Asia_Kolkata_rules, "IST", "Asia/Kolkata"},
    {"Denver", {0, -7}, &America_Denver_rules, "M%sT", "America/Denver"},
    {"Dubai", {0, 4}, &Asia_Dubai_rules, "+04", "Asia/Dubai"},
    {"Dushanbe", {0, 5}, &Asia_Ashgabat_rules, "+05", "Asia/Dushanbe"},
    {"Fiji", {0, 12}, &Pacific_Fiji_rules, "%s", "Pacific/Fiji"},
    {"Gambier", {0, -9}, &Pacific_Gambier_rules, "-09", "Pacific/Gambier"},
    {"Godthab", {0, -2}, &America_Nuuk_rules, "%s", "America/Nuuk"},
    {"Guadalajara", {0, -6}, &America_Mexico_City_rules, "C%sT", "America/Mexico_City"},
    {"Guam", {0, 10}, &Pacific_Guam_rules, "%s", "Pacific/Guam"},
    {"Halifax", {0, -4}, &America_Halifax_rules, "A%sT", "America/Halifax"},
    {"Harare", {0, 2}, &Africa_Harare_rules, "CAT", "Africa/Harare"},
    {"Helsinki", {0, 2}, &Europe_Athens_rules, "EE%sT", "Europe/Helsinki"},
    {"Hobart", {0, 10}, &Australia_Hobart_rules, "AE%sT", "Australia/Hobart"},
    {"Hong Kong", {0, 8}, &Asia_Hong_Kong_rules, "HK%sT", "Asia/Hong_Kong"},
    {"Honolulu", {0, -10}, &Pacific_Honolulu_rules, "HST", "Pacific/Honolulu"},
    {"Houston", {0, -6}, &America_Chicago_rules, "C%sT", "America/Chicago"},
    {"Inland Empire", {0, -8}, &America_Los_Angeles_rules, "P%sT", "America/Los_Angeles"},
    {"Irkutsk", {0, 8}, &Asia_Irkutsk_rules, "%s", "Asia/Irkutsk"},
    {"Istanbul", {0, 3}, &Europe_Istanbul_rules, "%s", "Europe/Istanbul"},
    {"Jakarta", {0, 7}, &Asia_Jakarta_rules, "WIB", "Asia/Jakarta"},
    {"Jerusalem", {0, 2}, &Asia_Jerusalem_rules, "I%sT", "Asia/Jerusalem"},
    {"Kabul", {30, 4}, &Asia_Kabul_rules, "+0430", "Asia/Kabul"},
    {"Kaliningrad", {0, 2}, &Europe_Kaliningrad_rules, "%s", "Europe/Kaliningrad"},
    {"Karachi", {0, 5}, &Asia_Karachi_rules, "PK%sT", "Asia/Karachi"},
    {"Katmandu", {45, 5}, &Asia_Kathmandu_rules, "+0545", "Asia/Kathmandu"},
    {"Krasnoyarsk", {0, 7}, &Asia_Krasnoyarsk_rules, "%s", "Asia/Krasnoyarsk"},
    {"Kuala Lumpur", {0, 8}, &Asia_Kuala_Lumpur_rules, "+08", "Asia/Kuala_Lumpur"},
    {"Kuwait", {0, 3}, &Asia_Kuwait_rules, "+03", "Asia/Kuwait"},
    {"Kyiv", {0, 2}, &Europe_Athens_rules, "EE%sT", "Europe/Kyiv"},
    {"Lahore", {0, 5}, &Asia_Karachi_rules, "PK%sT", "Asia/Karachi"},
    {"London", {0, 0}, &Europe_London_rules, "%s", "Europe/London"},
    {"Los Angeles", {0, -8}, &America_Los_Angeles_rules, "P%sT", "America/Los_Angeles"},
    {"Madrid", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Madrid"},
    {"Magadan", {0, 11}, &Asia_Magadan_rules, "%s", "Asia/Magadan"},
    {"Majuro", {0, 12}, &Pacific_Majuro_rules, "+12", "Pacific/Majuro"},
    {"Manaus", {0, -4}, &America_Manaus_rules, "-04", "America/Manaus"},
    {"Mexico City", {0, -6}, &America_Mexico_City_rules, "C%sT", "America/Mexico_City"},
    {"Miami", {0, -5}, &America_New_York_rules, "E%sT", "America/New_York"},
    {"Midway", {0, -11}, &Pacific_Midway_rules, "SST", "Pacific/Midway"},
    {"Milan", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Rome"},
    {"Minsk", {0, 3}, &Europe_Minsk_rules, "%s", "Europe/Minsk"},
    {"Montevideo", {0, -3}, &America_Montevideo_rules, "%s", "America/Montevideo"},
    {"Moscow", {0, 3}, &Europe_Moscow_rules, "%s", "Europe/Moscow"},
    {"Nairobi", {0, 3}, &Africa_Nairobi_rules, "EAT", "Africa/Nairobi"},
    {"New York", {0, -5}, &America_New_York_rules, "E%sT", "America/New_York"},
    {"Novosibirsk", {0, 7}, &Asia_Novosibirsk_rules, "%s", "Asia/Novosibirsk"},
    {"Omsk", {0, 6}, &Asia_Omsk_rules, "%s", "Asia/Omsk"},
    {"Perth", {0, 8}, &Australia_Perth_rules, "AW%sT", "Australia/Perth"},
    {"Philadelphia", {0, -5}, &America_New_York_rules, "E%sT", "America/New_York"},
    {"Phoenix", {0, -7}, &America_Phoenix_rules, "MST", "America/Phoenix"},
    {"Rangoon", {30, 6}, &Asia_Yangon_rules, "+0630", "Asia/Yangon"},
    {"Regina", {0, -6}, &America_Regina_rules, "CST", "America/Regina"},
    {"Rio de Janeiro", {0, -3}, &America_Sao_Paulo_rules, "%s", "America/Sao_Paulo"},
    {"Rome", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Rome"},
    {"Samara", {0, 4}, &Europe_Samara_rules, "%s", "Europe/Samara"},
    {"San Francisco", {0, -8}, &America_Los_Angeles_rules, "P%sT", "America/Los_Angeles"},
    {"Santiago", {0, -4}, &America_Santiago_rules, "%s", "America/Santiago"},
    {"Sao Paulo", {0, -3}, &America_Sao_Paulo_rules, "%s", "America/Sao_Paulo"},
    {"Sarajevo", {0, 1}, &Europe_Amsterdam_rules, "CE%sT", "Europe/Sarajevo"},
    {"Seoul", {0, 9}, &Asia_Seoul_rules, "K%sT", "Asia/Seoul"},
    {"South Georgia", {0, -2}, &Atlantic_South_Georgia_rules, "-02", "Atlantic/South_Georgia"},
    {"St Johns", {30, -4}, &America_St_Johns_rules, "N%sT", "America/St_Johns"},
    {"Sydney", {0, 10}, &Australia_Sydney_rules, "AE%sT", "Australia/Sydney"},
    {"Taipei", {0, 8}, &Asia_Shanghai_rules, "C%sT", "Asia/Taipei"},
    {"Tbilisi", {0, 4}, &Asia_Tbilisi_rules, "%s", "Asia/Tbilisi"},
    {"Tehran", {30, 3}, &Asia_Tehran_rules, "%s", "Asia/Tehran"},
    {"Tijuana", {0, -8}, &America_Tijuana_rules, "P%sT", "America/Tijuana"},
    {"Tokyo", {0, 9}, &Asia_Tokyo_rules, "J%sT", "Asia/Tokyo"},
    {"Tongatapu", {0, 13}, &Pacific_Tongatapu_rules, "%s", "Pacific/Tongatapu"},
    {"Ulaanbaatar", {0, 8}, &Asia_Ulaanbaatar_rules, "%s", "Asia/Ulaanbaatar"},
    {"Universal", {0, 0}, &Etc_UTC_rules, "UTC", "Etc/UTC"},
    {"Vladivostok", {0, 10}, &Asia_Vladivostok_rules, "%s", "Asia/Vladivostok"},
    {"Washington, D.C.", {0, -5}, &America_New_York_rules, "E%sT", "America/New_York"},
    {"Windhoek", {0, 2}, &Africa_Windhoek_rules, "%s", "Africa/Windhoek"},
    {"Yakutsk", {0, 9}, &Asia_Yakutsk_rules, "%s", "Asia/Yakutsk"},
    {"Yekaterinburg", {0, 5}, &Asia_Yekaterinburg_rules, "%s", "Asia/Yekaterinburg"},
    {"Yerevan", {0, 4}, &Asia_Yerevan_rules, "%s", "Asia/Yerevan"},
    {"Zhengzhou", {0, 8}, &Asia_Shanghai_rules, "C%sT", "Asia/Shanghai"},
};

const size_t utz_table_zone_count = sizeof(utz_table_zones) / sizeof(utz_table_zones[0]);
